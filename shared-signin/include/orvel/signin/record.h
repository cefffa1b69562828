// The shared sign-in record: who is signed in and the refresh token every application of
// the user can renew a platform session with. Stored as compact JSON in the keyring.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvel::signin {

struct SharedRecord {
  uint8_t v = 1;
  std::string user_id;
  std::string refresh_token;
  int64_t updated_at = 0;  // Unix milliseconds
};

// A-Z, a-z, 0-9 and "+-./=_~"; true for an empty text (length is checked separately).
bool token_chars_valid(std::string_view bytes);
// 1 to 64 bytes of A-Z, a-z, 0-9, "_" and "-".
bool user_id_valid(std::string_view user_id);
// 16 to 4096 bytes that pass token_chars_valid.
bool refresh_token_valid(std::string_view token);

// Wall clock in Unix milliseconds; 0 before the epoch.
int64_t now_unix_millis();

// A new record (v 1, updated_at now), or none when either text breaks the record's rules.
std::optional<SharedRecord> shared_record_new(std::string_view user_id, std::string_view refresh_token);

// {"v":1,"user_id":"...","refresh_token":"...","updated_at":N}, no blanks.
std::string shared_record_to_json(const SharedRecord& record);

// Parses a stored text by the lenient reading rules (an object with the four keys in any
// order, each once, further keys ignored; or an array of the four values in order) and
// validates it. None when unreadable or invalid.
std::optional<SharedRecord> shared_record_parse(std::string_view text);

}  // namespace orvel::signin
