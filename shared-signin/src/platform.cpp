#include "orvel/signin/platform.h"

#include <array>

#include "orvel/base/result.h"

namespace orvel::signin {

using nlohmann::json;

namespace {

const json* string_member(const json& value, const char* key) {
  if (!value.is_object()) return nullptr;
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return nullptr;
  return &*it;
}

}  // namespace

std::expected<std::string, SigninCallError> mint_ticket(const HttpClient& client, std::string_view access_token) {
  const std::string authorization = "Bearer " + std::string(access_token);
  const std::array<HttpHeader, 1> headers{HttpHeader{"Authorization", authorization}};
  auto reply = post_json(client, "/api/sso/ticket", json{{"panel", "ulvo-desktop"}}, headers);
  if (!reply) return std::unexpected(reply.error());
  auto value = read_json_response(std::move(*reply));
  if (!value) return std::unexpected(value.error());
  const json* ticket = string_member(*value, "ticket");
  if (ticket == nullptr || ticket->get_ref<const std::string&>().size() < 16)
    return std::unexpected(SigninCallError::BadReply);
  return ticket->get<std::string>();
}

std::expected<SigninSession, SigninCallError> exchange_ticket_for_session(const HttpClient& client,
                                                                          std::string_view ticket) {
  auto reply = post_json(client, "/api/sso/client-session", json{{"ticket", std::string(ticket)}});
  if (!reply) return std::unexpected(reply.error());
  auto value = read_json_response(std::move(*reply));
  if (!value) return std::unexpected(value.error());
  const json* user = value->is_object() && value->contains("user") ? &(*value)["user"] : nullptr;
  const json* id = user ? string_member(*user, "id") : nullptr;
  const json* token = string_member(*value, "token");
  const json* refresh = string_member(*value, "refreshToken");
  if (id == nullptr || id->get_ref<const std::string&>().empty() || token == nullptr || refresh == nullptr)
    return std::unexpected(SigninCallError::BadReply);
  return SigninSession{id->get<std::string>(), token->get<std::string>(), refresh->get<std::string>()};
}

std::expected<RefreshedSession, SigninCallError> refresh_session(const HttpClient& client,
                                                                 std::string_view refresh_token) {
  auto reply = post_json(client, "/api/auth/refresh", json{{"refreshToken", std::string(refresh_token)}});
  if (!reply) return std::unexpected(reply.error());
  auto value = read_json_response(std::move(*reply));
  if (!value) return std::unexpected(value.error());
  const json* token = string_member(*value, "token");
  const json* refresh = string_member(*value, "refreshToken");
  if (token == nullptr || refresh == nullptr) return std::unexpected(SigninCallError::BadReply);
  return RefreshedSession{token->get<std::string>(), refresh->get<std::string>()};
}

void send_logout(const HttpClient& client, std::string_view refresh_token) {
  ov::ignore(
      post_json(client, "/api/auth/logout", json{{"everywhere", true}, {"refreshToken", std::string(refresh_token)}}),
      "the sign-out goes on whatever the platform says");
}

}  // namespace orvel::signin
