// Following a sign-out made by another of the user's applications.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ov/window.h"

namespace orvel {

// Whether a site name of the website data (a registrable domain) is the maker's domain
// or one below it: the platform's pages.
bool is_platform_site(std::string_view site);

// Clears the platform's website data (cookies, storage, caches of the maker's sites; the
// embedded pages keep theirs) and, once that has finished, loads `address` when given:
// loading earlier could still send the old cookies. True when the request was taken.
bool clear_and_load(const ov::Window& webview, std::optional<std::string> address);

// One check: when the "signed-out-at" marker is newer than the one last seen, note it,
// log, clear the platform's data and, when the webview shows a platform page, load the
// start address. Returns whether the webview is still there (keep watching).
bool signin_watch_step(const ov::Window& webview, const std::string& start_url);

// Runs the check every 1.5 s on a detached thread until the webview is gone.
void start_signin_watch_thread(ov::Window webview, std::string start_url);

// Runs the check whenever the window gains the keyboard focus.
void install_focus_listener(const ov::Window& window, std::string start_url);

}  // namespace orvel
