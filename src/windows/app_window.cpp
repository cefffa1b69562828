#include "windows/app_window.h"

#include <unistd.h>
#include <climits>

#include "orvel/base/process.h"
#include "orvel/build_settings.h"
#include "windows/platform_address.h"

namespace orvel::windows {
namespace {

ov::Result<std::string> own_executable() {
  char path[PATH_MAX];
  ssize_t n = ::readlink("/proc/self/exe", path, sizeof path);
  if (n < 0) return ov::fail(ov::last_os_error());
  if (static_cast<size_t>(n) == sizeof path) return ov::fail(ov::os_error_text(ENAMETOOLONG));
  return std::string(path, static_cast<size_t>(n));
}

}  // namespace

ov::Status open_app_window(std::string_view url) {
  auto page = platform_address(BUILTIN_START_URL, url);
  if (!page) {
    switch (page.error()) {
      case AddressRefusal::NoPanelAddress:
        return ov::fail("orvel_open_app_window: no panel address");
      case AddressRefusal::BadAddress:
        return ov::fail("bad address");
      case AddressRefusal::ForeignHost:
        return ov::fail("foreign host refused");
    }
  }
  OV_TRY(program, own_executable());
  OV_TRY_STATUS(base::spawn_detached({.program = std::move(program), .args = {page->text()}}, base::Streams::Inherit));
  return {};
}

}  // namespace orvel::windows
