// The rows of the process list: one per process and kernel thread, never per thread of a
// process.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sysmon/process_table.h"
#include "sysmon/user_list.h"

namespace orvel::sysmon {

// The state word of a state letter.
const char* state_word(char letter);

// The kernel's 15-byte name, or the executable's file name when that name is cut from it.
std::string display_name(const ProcessEntry& entry);

nlohmann::json process_rows(const ProcessTable& table, const std::vector<UserEntry>& users);

}  // namespace orvel::sysmon
