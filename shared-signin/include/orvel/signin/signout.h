// Sign-out everywhere: ends the shared sign-in for every application of the user.
#pragma once

#include <expected>

#include "orvel/signin/context.h"

namespace orvel::signin {

// Under the device lock: logs the stored refresh token out with the platform (outcome
// ignored), deletes the keyring entry and advances the "signed-out-at" marker. True when
// a valid record existed. Fails with Busy (no lock) or NoVault (keyring unreadable or
// delete failed); a failed marker write is ignored.
std::expected<bool, SigninError> shared_signout(const SigninContext& ctx);

}  // namespace orvel::signin
