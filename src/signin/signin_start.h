// The shared sign-in's parts of the shell's start: the two command-line options, the
// start-time renewal and the sign-out check on the main window.
#pragma once

#include <optional>
#include <string>

#include "ov/window.h"

namespace orvel {

// "--orvel-signin-state" and "--orvel-signout", matched as whole arguments anywhere in
// argv. When one is present its line is printed and the exit status returned (0, or 2
// when signing out failed); none means start normally. Ignores ORVEL_SHARED_SIGNIN.
std::optional<int> handle_signin_options(int argc, char** argv);

// Setup, before any window: renews the shared session when the shared sign-in is on
// (blocking, bounded by the lock wait and the HTTP time-outs), else logs "start: off".
void start_time_signin();

// Setup, once the main window exists: when the shared sign-in is on, runs the sign-out
// check whenever the window gains focus and every 1.5 s on a watcher thread. A sign-out
// elsewhere clears the webview's data and loads `start_url`.
void install_signout_check(const ov::Window& main_window, const std::string& start_url);

}  // namespace orvel
