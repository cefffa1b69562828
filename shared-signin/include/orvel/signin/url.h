// Address helpers of the sign-in: percent-encoding and the platform's hand-off page.
#pragma once

#include <string>
#include <string_view>

namespace orvel::signin {

// Every byte outside A-Z, a-z, 0-9 and "-._~" as "%" and two upper-case hex digits.
std::string percent_encode_component(std::string_view text);

// The path, query and fragment of an address, beginning with exactly one "/".
std::string url_path_and_query(std::string_view address);

// The platform origin + "/api/sso/session?ticket=" + encoded ticket + "&next=" + encoded
// next path.
std::string build_session_url(std::string_view ticket, std::string_view next_path);

}  // namespace orvel::signin
