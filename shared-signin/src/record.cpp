#include "orvel/signin/record.h"

#include <chrono>
#include <limits>

#include <nlohmann/json.hpp>

#include "orvel/base/json_reader.h"

namespace orvel::signin {
namespace {

using nlohmann::json;

bool is_alnum(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

std::optional<uint8_t> read_version(const json& v) {
  if (!v.is_number_integer()) return std::nullopt;
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > 255) return std::nullopt;
    return static_cast<uint8_t>(u);
  }
  const auto i = v.get<int64_t>();
  if (i < 0 || i > 255) return std::nullopt;
  return static_cast<uint8_t>(i);
}

std::optional<int64_t> read_i64(const json& v) {
  if (!v.is_number_integer()) return std::nullopt;
  if (v.is_number_unsigned()) {
    const auto u = v.get<uint64_t>();
    if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(u);
  }
  return v.get<int64_t>();
}

std::optional<SharedRecord> from_fields(const json& v, const json& user_id, const json& refresh_token,
                                        const json& updated_at) {
  auto version = read_version(v);
  auto at = read_i64(updated_at);
  if (!version || !at || !user_id.is_string() || !refresh_token.is_string()) return std::nullopt;
  return SharedRecord{*version, user_id.get<std::string>(), refresh_token.get<std::string>(), *at};
}

}  // namespace

bool token_chars_valid(std::string_view bytes) {
  for (char c : bytes) {
    if (is_alnum(c)) continue;
    switch (c) {
      case '+':
      case '-':
      case '.':
      case '/':
      case '=':
      case '_':
      case '~':
        continue;
      default:
        return false;
    }
  }
  return true;
}

bool user_id_valid(std::string_view user_id) {
  if (user_id.empty() || user_id.size() > 64) return false;
  for (char c : user_id)
    if (!is_alnum(c) && c != '_' && c != '-') return false;
  return true;
}

bool refresh_token_valid(std::string_view token) {
  return token.size() >= 16 && token.size() <= 4096 && token_chars_valid(token);
}

int64_t now_unix_millis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return 0;
  return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
}

std::optional<SharedRecord> shared_record_new(std::string_view user_id, std::string_view refresh_token) {
  if (!user_id_valid(user_id) || !refresh_token_valid(refresh_token)) return std::nullopt;
  return SharedRecord{1, std::string(user_id), std::string(refresh_token), now_unix_millis()};
}

std::string shared_record_to_json(const SharedRecord& record) {
  // Written field by field: the key order is part of the stored format, and the validated
  // characters never need escaping (dump would still escape correctly if they did).
  std::string out = "{\"v\":";
  out += std::to_string(record.v);
  out += ",\"user_id\":";
  out += json(record.user_id).dump(-1, ' ', false, json::error_handler_t::replace);
  out += ",\"refresh_token\":";
  out += json(record.refresh_token).dump(-1, ' ', false, json::error_handler_t::replace);
  out += ",\"updated_at\":";
  out += std::to_string(record.updated_at);
  out += '}';
  return out;
}

std::optional<SharedRecord> shared_record_parse(std::string_view text) {
  // Duplicate keys are invisible once the object is built (the last one wins), so the
  // reader refuses them at the top level.
  auto value = base::read_json(text, base::TopLevelKeys::Unique);
  if (!value) return std::nullopt;
  std::optional<SharedRecord> record;
  if (value->is_object()) {
    const json& o = *value;
    if (!o.contains("v") || !o.contains("user_id") || !o.contains("refresh_token") || !o.contains("updated_at"))
      return std::nullopt;
    record = from_fields(o["v"], o["user_id"], o["refresh_token"], o["updated_at"]);
  } else if (value->is_array() && value->size() == 4) {
    const json& a = *value;
    record = from_fields(a[0], a[1], a[2], a[3]);
  }
  if (!record || record->v != 1 || !user_id_valid(record->user_id) || !refresh_token_valid(record->refresh_token))
    return std::nullopt;
  return record;
}

}  // namespace orvel::signin
