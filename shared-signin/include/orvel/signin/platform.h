// The platform's sign-in calls over the sign-in client.
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "orvel/signin/http.h"

namespace orvel::signin {

struct SigninSession {
  std::string user_id;
  std::string token;
  std::string refresh_token;
};

struct RefreshedSession {
  std::string token;
  std::string refresh_token;
};

// "/api/sso/ticket" with "Authorization: Bearer <access>" and {"panel":"ulvo-desktop"};
// the reply's "ticket" when it is a string of at least 16 bytes.
std::expected<std::string, SigninCallError> mint_ticket(const HttpClient& client, std::string_view access_token);

// "/api/sso/client-session" with {"ticket":...}; the reply's user.id (a non-empty
// string), token and refreshToken (strings).
std::expected<SigninSession, SigninCallError> exchange_ticket_for_session(const HttpClient& client,
                                                                          std::string_view ticket);

// "/api/auth/refresh" with {"refreshToken":...}; the reply's token and refreshToken.
std::expected<RefreshedSession, SigninCallError> refresh_session(const HttpClient& client,
                                                                 std::string_view refresh_token);

// "/api/auth/logout" with {"everywhere":true,"refreshToken":...}; the reply is not read.
void send_logout(const HttpClient& client, std::string_view refresh_token);

}  // namespace orvel::signin
