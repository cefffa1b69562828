#include "sysmon/run_command.h"

#include <string>

#include "orvel/base/nul.h"
#include "orvel/base/process.h"
#include "orvel/base/text.h"
#include "sysmon/text_fields.h"

namespace orvel::sysmon {

ov::Status run_command_line(std::string_view cmd) {
  std::string_view trimmed = base::trim_white_space(cmd);
  if (trimmed.empty()) return ov::fail("empty");
  OV_TRY_STATUS(base::refuse_nul(trimmed));
  auto started =
      base::spawn_detached({.program = "setsid", .args = {"sh", "-c", std::string(trimmed)}}, base::Streams::Null);
  if (!started) return ov::fail(started.error());
  return {};
}

}  // namespace orvel::sysmon
