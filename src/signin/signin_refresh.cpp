/*
 * Renews the stored session at start and turns each early exit into one reason word for the log.
 * The device lock is held from before the record is read until the flow returns, so reading,
 * renewing and storing form one step towards other holders of that lock. An empty optional means
 * success.
 */
#include "signin/signin_refresh.h"

#include <variant>

#include "orvel/signin/lock.h"
#include "orvel/signin/marker.h"
#include "orvel/signin/platform.h"
#include "signin/signin_log.h"
#include "signin/signin_seen.h"

namespace orvel {

using signin::SigninCallError;

// NoVault leaves the switch by its break, so the last return also answers for a value outside the
// enum.
std::string_view start_signin_reason_word(StartSigninReason reason) {
  switch (reason) {
    case StartSigninReason::NoRecord:
      return "no-record";
    case StartSigninReason::Refused:
      return "refused";
    case StartSigninReason::Offline:
      return "offline";
    case StartSigninReason::Busy:
      return "busy";
    case StartSigninReason::NoVault:
      break;
  }
  return "no-vault";
}

std::optional<StartSigninReason> start_signin_refresh(const signin::SigninContext& ctx) {
  auto lock = signin::acquire_device_lock(ctx.dir, ctx.lock_timeout);
  if (!lock) return StartSigninReason::Busy;

  signin::RecordRead read = signin::read_shared_record(ctx.ids);
  if (std::holds_alternative<signin::VaultUnavailable>(read)) return StartSigninReason::NoVault;
  const auto* stored = std::get_if<signin::SharedRecord>(&read);
  if (stored == nullptr) return StartSigninReason::NoRecord;

  auto refreshed = signin::refresh_session(ctx.client, stored->refresh_token);
  if (!refreshed) {
    // Only Unauthorised condemns the stored token; any other error keeps the record for a later
    // start.
    if (refreshed.error() != SigninCallError::Unauthorised) return StartSigninReason::Offline;
    ov::ignore(signin::keyring_delete(ctx.ids), "the platform no longer knows this token: refused either way");
    return StartSigninReason::Refused;
  }
  auto renewed = signin::shared_record_new(stored->user_id, refreshed->refresh_token);
  if (!renewed) return StartSigninReason::NoVault;
  // Stored before the ticket is minted: if minting then ends as Offline, the keyring already holds
  // the renewed token for the next start.
  if (!signin::keyring_store(ctx.ids, signin::shared_record_to_json(*renewed))) return StartSigninReason::NoVault;

  auto ticket = signin::mint_ticket(ctx.client, refreshed->token);
  if (!ticket) {
    if (ticket.error() != SigninCallError::Unauthorised) return StartSigninReason::Offline;
    ov::ignore(signin::keyring_delete(ctx.ids), "a record left behind is refused again at the next start");
    return StartSigninReason::Refused;
  }
  return std::nullopt;
}

void run_start_signin_refresh(const signin::SigninContext& ctx) {
  // Done before the flow, so a marker already present at start is not taken for a new sign-out by
  // the watch step, which acts only on a greater value.
  signed_out_at_seen().exchange(signin::read_signed_out_at(ctx.dir));
  const auto reason = start_signin_refresh(ctx);  // the lock is released inside
  if (!reason)
    signin_log("start: shared session \u2192 ticket hand-off");
  else
    signin_log("start: own sign-in (" + std::string(start_signin_reason_word(*reason)) + ")");
}

}  // namespace orvel
