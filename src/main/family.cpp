#include "main/family.h"

#include "orvel/build_settings.h"

namespace orvel {

bool build_is(std::string_view panel_path) {
  return std::string_view(BUILTIN_START_URL).find(panel_path) != std::string_view::npos;
}

}  // namespace orvel
