// Building and running the application: GTK, the webview engine, the page bridge and the
// main loop. Everything page-facing of the framework starts here.
#pragma once

#include <functional>

#include "ov/app.h"
#include "ov/command.h"
#include "ov/context.h"
#include "ov/result.h"

namespace ov {

struct AppSetup {
  AppContext context;
  // The one handler of the application's own commands.
  InvokeHandler handler = nullptr;
  // Runs once on the main thread before the loop starts; an error ends the run.
  std::function<Status(AppHandle)> setup;
};

// Runs until the last window has closed or exit() is asked for; returns the exit code.
// Fails when GTK cannot start or setup fails.
Result<int> run_application(AppSetup app);

// The scheme and host under which embedded files are served ("ov://localhost/...").
inline constexpr const char kAssetScheme[] = "ov";
inline constexpr const char kAssetHost[] = "localhost";
inline constexpr const char kIpcScheme[] = "ovipc";

}  // namespace ov
