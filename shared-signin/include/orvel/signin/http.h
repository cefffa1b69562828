// The small blocking HTTPS client of the sign-in calls and the classification of replies.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace orvel::signin {

enum class SigninCallError {
  Unauthorised = 0,   // status 401 or 403
  RequestFailed = 1,  // not sent, not completed, or another failure status
  BadReply = 2,       // a 2xx reply whose body is unreadable, not JSON, or lacks a field
};

struct HttpSettings {
  std::optional<std::string> user_agent;
  std::optional<std::chrono::milliseconds> connect_timeout;
  // From sending the request until its status and headers have arrived.
  std::chrono::milliseconds request_timeout{30000};
  // Reading the body, once the headers are in.
  std::chrono::milliseconds body_timeout{30000};
};

namespace testing {
struct Access;
}

class HttpClient {
 public:
  explicit HttpClient(HttpSettings settings);
  const HttpSettings& settings() const { return m_settings; }
  // The scheme and host every call's path is appended to.
  const std::string& origin() const { return m_origin; }

 private:
  friend struct testing::Access;
  HttpSettings m_settings;
  std::string m_origin;
  // Set only through orvel/signin/testing.h: connect the origin's host to a loopback
  // port and trust a test CA file. Names and certificate checks stay as they are.
  std::optional<uint16_t> m_loopback_port;
  std::string m_extra_ca_file;

  friend struct HttpRequestRunner;
};

// User agent "OrvelDesktop-Signin/0.1.0", 4 s to connect, 8 s for the status and
// headers and 8 s more for the body; the defaults (no user agent, no connect time-out,
// 30 s) when those settings cannot be applied.
HttpClient build_signin_http_client();

struct HttpHeader {
  std::string_view name;
  std::string_view value;
};

// A received reply. The body of a failure status is never read.
struct HttpReply {
  long status = 0;
  std::string body;
  bool body_complete = false;
};

// True when the value is a valid header value: no byte below 32 other than tab, no 127.
bool header_value_valid(std::string_view value);

// POSTs `body` (compact JSON, keys in byte order) to the origin followed by `path`, with
// Content-Type application/json and the extra headers. An invalid header value fails
// before anything is sent. Certificates are checked and redirects are not followed.
std::expected<HttpReply, SigninCallError> post_json(const HttpClient& client, std::string_view path,
                                                    const nlohmann::json& body,
                                                    std::span<const HttpHeader> headers = {});

// 401/403: Unauthorised; another non-2xx: RequestFailed; a 2xx whose body did not arrive
// whole or is not one JSON value: BadReply.
std::expected<nlohmann::json, SigninCallError> read_json_response(HttpReply reply);

}  // namespace orvel::signin
