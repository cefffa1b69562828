// The page bridge: the first document-start script of every frame. Its text is bridge.js,
// built into the library as a string literal, with the process's call key written in.
#include <string_view>

#include "app_core.h"
#include "orvel/base/sys.h"

namespace ov {
namespace {

// Where bridge.js takes the Content-Type of its calls.
constexpr std::string_view kContentTypeSlot = "@OV_CALL_CONTENT_TYPE@";

}  // namespace

std::string_view bridge_script_text();  // generated from bridge.js

Result<BridgeKey> BridgeKey::make() {
  unsigned char bytes[16];
  OV_TRY_STATUS(orvel::base::sys::random_bytes(bytes));
  static constexpr char kHex[] = "0123456789abcdef";
  std::string key;
  for (unsigned char b : bytes) {
    key += kHex[b >> 4];
    key += kHex[b & 15];
  }
  BridgeKey made;
  made.m_content_type = "text/plain;charset=UTF-8;key=" + key;
  made.m_script = std::string(bridge_script_text());
  const size_t slot = made.m_script.find(kContentTypeSlot);
  if (slot == std::string::npos) return fail("the page bridge has no place for its call key");
  made.m_script.replace(slot, kContentTypeSlot.size(), made.m_content_type);
  return made;
}

bool BridgeKey::marks(std::string_view content_type) const {
  // In constant time, so the time of a refusal tells a page nothing about the key.
  if (content_type.size() != m_content_type.size()) return false;
  unsigned char differ = 0;
  for (size_t i = 0; i < content_type.size(); ++i)
    differ |= static_cast<unsigned char>(content_type[i] ^ m_content_type[i]);
  return differ == 0;
}

}  // namespace ov
