// The "signed-out-at" marker: Unix milliseconds of the latest sign-out of any of the
// user's applications. Running applications compare it with the value they last saw.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "orvel/signin/directory.h"

namespace orvel::signin {

// The trimmed text as a signed 64-bit decimal (one leading "+" or "-"); 0 otherwise.
int64_t parse_signed_out_at(std::string_view text);

// The marker of the directory; 0 when missing, unreadable or not such a number, and when
// the directory sits in a shared place without being this user's private directory.
int64_t read_signed_out_at(const std::string& dir);
int64_t read_signed_out_at(const SharedDir& dir);

// The larger of `now` and `previous` + 1, saturating at the largest value.
int64_t next_signed_out_at(int64_t now, int64_t previous);

// Writes the value and a line feed through a temporary file renamed into place, so a
// reader sees the old or the new number, never part of one, and a link planted under
// the marker's name is replaced rather than followed. 0 or the errno of the failure.
int write_signed_out_at(const SharedDir& dir, int64_t value);

}  // namespace orvel::signin
