// The ready handshake: the main page reports its first screen, and the splash closer
// then shows the main window and closes the splash.
#pragma once

#include <atomic>

#include "ov/app.h"

namespace orvel {

extern std::atomic<bool> app_ready_flag;

// Detached: waits 1.5 s, then until the page is ready or 30 s have passed.
void start_splash_close_thread(ov::AppHandle app);

}  // namespace orvel
