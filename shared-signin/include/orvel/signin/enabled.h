// The switch that turns the shared sign-in off for one process.
#pragma once

namespace orvel::signin {

// False only when ORVEL_SHARED_SIGNIN, trimmed of white space, is exactly "0".
// Reads the environment at every call.
bool shared_signin_enabled();

}  // namespace orvel::signin
