// Rows of the command table. Each family contributes its rows; invoke_handler matches the
// page's command name exactly and runs the row on the main thread or as a task.
#pragma once

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ov/command.h"
#include "ov/result.h"

namespace orvel {

enum class Runs { Main, Task };

// A row's body decodes the arguments in the table's order, runs its guard and the command,
// and returns the reply; the dispatcher sends it. Bodies never reply themselves.
using CommandBody = ov::Result<nlohmann::json> (*)(ov::CommandCall& call);

struct CommandRow {
  std::string_view name;
  Runs runs;
  CommandBody body;
};

// The families' rows.
std::span<const CommandRow> window_command_rows();
std::span<const CommandRow> terminal_command_rows();
std::span<const CommandRow> signin_command_rows();

}  // namespace orvel
