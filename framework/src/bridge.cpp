// The page bridge: the first document-start script of every frame. Its text is bridge.js,
// built into the library as a string literal.
#include <string_view>

#include "app_core.h"

namespace ov {

std::string_view bridge_script_text();  // generated from bridge.js

const char* bridge_script() {
  // A string literal, so the text ends in a NUL as WebKit wants.
  return bridge_script_text().data();
}

}  // namespace ov
