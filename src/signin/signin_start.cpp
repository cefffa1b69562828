/*
 * Puts both start steps behind the same enabled check: the renewal, which runs on the calling
 * thread, and the sign-out check, hooked to window focus and to a watcher thread.
 */
#include "signin/signin_start.h"

#include "orvel/signin/directory.h"
#include "orvel/signin/enabled.h"
#include "signin/signin_log.h"
#include "signin/signin_refresh.h"
#include "signin/signin_watch.h"

namespace orvel {

void start_time_signin() {
  if (!signin::shared_signin_enabled()) {
    signin_log("start: off");
    return;
  }
  run_start_signin_refresh(signin::make_signin_context(signin::shared_signin_dir()));
}

void install_signout_check(const ov::Window& main_window, const std::string& start_url) {
  if (!signin::shared_signin_enabled()) return;
  install_focus_listener(main_window, start_url);
  start_signin_watch_thread(main_window, start_url);
}

}  // namespace orvel
