#pragma once

#include "ov/app.h"
#include "start_config.h"

namespace orvel {

// The one-time setup step: managed state, start-time sign-in, windows, hooks, threads.
ov::Status setup_app(ov::AppHandle app, StartConfig config);

}  // namespace orvel
