// Each family that belongs to one panel build answers only in that build.
#pragma once

#include "ov/result.h"

namespace orvel {

ov::Status require_terminal_page();
ov::Status require_file_manager_page();
ov::Status require_system_monitor_page();
ov::Status require_remote_desktop_build();

}  // namespace orvel
