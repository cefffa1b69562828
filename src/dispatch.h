#pragma once

#include "ov/command.h"

namespace orvel {

// The one handler of the application's commands: exact name match, then the row runs on
// the main thread or as a task and replies once.
bool invoke_handler(ov::CommandCall& call);

}  // namespace orvel
