// The blocking work behind the sign-in commands. Each takes the context its command
// built, holds the device lock around its read-modify-write and logs one line.
#pragma once

#include <expected>
#include <string>

#include "orvel/signin/context.h"

namespace orvel {

// An access token becomes a ticket, the ticket a session, the session the shared record.
std::expected<bool, signin::SigninError> signin_mint_task(const signin::SigninContext& ctx, const std::string& access);
// A hand-off ticket becomes a session and the shared record.
std::expected<bool, signin::SigninError> signin_adopt_task(const signin::SigninContext& ctx, const std::string& ticket);
// Sign-out everywhere; true when a record was removed.
std::expected<bool, signin::SigninError> signin_forget_task(const signin::SigninContext& ctx);

}  // namespace orvel
