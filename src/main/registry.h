// The families of the application's commands, and the one handler that dispatches a
// page's call to its row.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "main/family.h"
#include "ov/command.h"

namespace orvel {

// Every family, in the registry's order.
std::span<const Family* const> families();

// Exact name match, then the row's checks and body on the main thread, as a task or on
// the blocking pool; the call is answered once. False for a name no row has.
bool invoke_handler(ov::CommandCall& call);

// One row's checks and body on this thread. A body that throws answers the call with
// "command <name> panicked" (and ` with message "…"` for a std::exception) instead of
// ending the process.
void run_command_row(const Family& family, const CommandRow& row, ov::CommandCall& call);

// Runs the setup of every family that works in this build.
void setup_families(const ov::AppHandle& app);

// The events that the families send to pages, in every build.
std::vector<std::string> shell_events();

}  // namespace orvel
