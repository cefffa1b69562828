// The shared record's entry in the desktop keyring (the Secret Service).
#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "orvel/base/result.h"
#include "orvel/signin/record.h"

namespace orvel::signin {

// Names the one keyring entry that every application of the user shares.
struct KeyringIds {
  std::string service;
  std::string account;
};

// service "io.orvel.desktop.signin", account "shared".
KeyringIds shared_keyring_ids();

// Stores `secret` as the entry's secret, replacing the one item instead of adding another.
// The error is the keyring's own description of its failure (it never holds the secret).
ov::Status keyring_store(const KeyringIds& ids, std::string_view secret);

// Deletes the entry; a missing entry counts as deleted.
ov::Status keyring_delete(const KeyringIds& ids);

// The entry's secret as text, none when there is no entry (or the secret is not text).
ov::Result<std::optional<std::string>> keyring_read(const KeyringIds& ids);

struct NoRecord {};
struct VaultUnavailable {
  std::string error;
};
using RecordRead = std::variant<SharedRecord, NoRecord, VaultUnavailable>;

// Reads and validates the stored record; an unreadable or invalid secret is NoRecord.
// Takes no lock and changes nothing.
RecordRead read_shared_record(const KeyringIds& ids);

}  // namespace orvel::signin
