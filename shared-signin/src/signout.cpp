#include "orvel/signin/signout.h"

#include <variant>

#include "orvel/signin/lock.h"
#include "orvel/signin/marker.h"
#include "orvel/signin/platform.h"

namespace orvel::signin {

std::expected<bool, SigninError> shared_signout(const SigninContext& ctx) {
  auto lock = acquire_device_lock(ctx.dir, ctx.lock_timeout);
  if (!lock) return std::unexpected(SigninError::busy());

  RecordRead read = read_shared_record(ctx.ids);
  if (std::holds_alternative<VaultUnavailable>(read)) return std::unexpected(SigninError::no_vault());
  const auto* record = std::get_if<SharedRecord>(&read);
  if (record != nullptr) send_logout(ctx.client, record->refresh_token);

  // Also removes a secret that is not a valid record.
  if (!keyring_delete(ctx.ids)) return std::unexpected(SigninError::no_vault());

  // The lock's directory handle was checked when the lock was taken; the marker goes
  // next to the lock file through it.
  const int64_t value = next_signed_out_at(now_unix_millis(), read_signed_out_at(lock->dir()));
  ov::ignore(write_signed_out_at(lock->dir(), value), "the sign-out is done without the marker too");
  return record != nullptr;
}

}  // namespace orvel::signin
