#pragma once

#include "main/start_config.h"
#include "ov/app.h"

namespace orvel {

// The one-time setup step: managed state, start-time sign-in, windows, hooks, threads.
ov::Status setup_app(ov::AppHandle app, StartConfig config);

}  // namespace orvel
