/*
 * Runs the mint and adopt tasks through one shared path, adopt_session, and passes its outcome to
 * logged, which writes the line and shapes the result. Mint starts one step earlier, trading the
 * access token for a ticket; from there both exchange a ticket for a session and store the record
 * built from it. Forget leaves the work to shared_signout and logs what came back.
 */
#include "signin/signin_tasks.h"

#include "orvel/base/text.h"
#include "orvel/signin/lock.h"
#include "orvel/signin/platform.h"
#include "orvel/signin/record.h"
#include "orvel/signin/signout.h"
#include "signin/signin_log.h"

namespace orvel {

using signin::SigninCallError;
using signin::SigninContext;
using signin::SigninError;

namespace {

SigninError from_call(SigninCallError error) {
  switch (error) {
    case SigninCallError::Unauthorised:
      return SigninError::refused();
    case SigninCallError::RequestFailed:
      return SigninError::other("unavailable");
    case SigninCallError::BadReply:
      break;
  }
  return SigninError::other("bad-reply");
}

enum class Start { FromAccessToken, FromTicket };

// Everything under the lock; the lock is released when this returns, before the log.
std::expected<void, SigninError> adopt_session(const SigninContext& ctx, Start start, const std::string& text) {
  // The trim only decides emptiness: the text goes on exactly as the page sent it.
  if (base::trim_white_space(text).empty())
    return std::unexpected(SigninError::other(start == Start::FromAccessToken ? "bad-token" : "bad-ticket"));
  // Taken after the emptiness check, so blank input fails without waiting, and held across the
  // platform calls until the record is stored.
  auto lock = signin::acquire_device_lock(ctx.dir, ctx.lock_timeout);
  if (!lock) return std::unexpected(SigninError::busy());
  std::string ticket = text;
  if (start == Start::FromAccessToken) {
    auto minted = signin::mint_ticket(ctx.client, text);
    if (!minted) return std::unexpected(from_call(minted.error()));
    ticket = std::move(*minted);
  }
  auto session = signin::exchange_ticket_for_session(ctx.client, ticket);
  if (!session) return std::unexpected(from_call(session.error()));
  // A record that cannot be built is reported as no_vault, just like a failed store.
  auto record = signin::shared_record_new(session->user_id, session->refresh_token);
  if (!record) return std::unexpected(SigninError::no_vault());
  if (!signin::keyring_store(ctx.ids, signin::shared_record_to_json(*record)))
    return std::unexpected(SigninError::no_vault());
  return {};
}

// Success is always true here; the bool matches the type of the forget task, where false means
// there was no record.
std::expected<bool, SigninError> logged(std::string_view prefix, std::expected<void, SigninError> outcome) {
  if (!outcome) {
    signin_log(std::string(prefix) + outcome.error().word());
    // The error is moved out only after its word has been logged.
    return std::unexpected(std::move(outcome.error()));
  }
  signin_log(std::string(prefix) + "shared record written");
  return true;
}

}  // namespace

std::expected<bool, SigninError> signin_mint_task(const SigninContext& ctx, const std::string& access) {
  return logged("mint: ", adopt_session(ctx, Start::FromAccessToken, access));
}

std::expected<bool, SigninError> signin_adopt_task(const SigninContext& ctx, const std::string& ticket) {
  return logged("adopt: ", adopt_session(ctx, Start::FromTicket, ticket));
}

std::expected<bool, SigninError> signin_forget_task(const SigninContext& ctx) {
  auto removed = signin::shared_signout(ctx);
  if (!removed)
    signin_log("forget: " + removed.error().word());
  else
    signin_log(*removed ? "forget: record removed" : "forget: no record");
  return removed;
}

}  // namespace orvel
