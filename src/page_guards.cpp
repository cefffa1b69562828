#include "page_guards.h"

#include <string_view>

#include "orvel/build_settings.h"

namespace orvel {
namespace {

bool build_is(std::string_view panel) { return std::string_view(BUILTIN_START_URL).find(panel) != std::string_view::npos; }

}  // namespace

ov::Status require_terminal_page() {
  if (build_is("app/terminal")) return {};
  return ov::fail("terminal commands are only available in the Terminal app");
}
ov::Status require_file_manager_page() {
  if (build_is("app/file-manager")) return {};
  return ov::fail("file commands are only available in the File Manager app");
}
ov::Status require_system_monitor_page() {
  if (build_is("app/system-monitor")) return {};
  return ov::fail("system monitor commands are only available in the System Monitor app");
}
ov::Status require_remote_desktop_build() {
  if (build_is("app/remote-desktop")) return {};
  return ov::fail("not the remote-desktop app");
}

}  // namespace orvel
