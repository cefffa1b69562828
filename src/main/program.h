#pragma once

#include <functional>

#include "ov/app.h"

namespace orvel {

// The whole start-up and run; returns the process's exit status. `after_setup`, when
// given, runs on the main thread right after a successful setup.
int program_main(int argc, char** argv, std::function<void(ov::AppHandle)> after_setup = {});

}  // namespace orvel
