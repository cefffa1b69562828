// What every chunked download shares: the name a download file may have, and the Base64
// text a page sends its bytes in.
#pragma once

#include <string>
#include <string_view>

#include "orvel/base/result.h"

namespace orvel::store {

inline constexpr std::string_view kBadInstallerName = "bad installer name";
inline constexpr std::string_view kUnsupportedInstallerKind = "unsupported installer kind";
inline constexpr std::string_view kBadBase64 = "bad base64";

// The requested name reduced to a safe file name: the part after the last "/" or "\",
// only ASCII letters, digits, "-", "." and "_" kept, dots trimmed at both ends, at most
// 128 bytes, ending (in any case) in ".exe", ".msi", ".appimage" or ".deb".
ov::Result<std::string> installer_file_name(std::string_view requested);

// Standard-alphabet Base64, lenient: tab, line feed, carriage return and space are
// skipped anywhere, the first "=" ends the text, leftover bits (fewer than 8) are
// dropped; any other byte fails the whole chunk with "bad base64".
ov::Result<std::string> decode_base64_chunk(std::string_view text);

}  // namespace orvel::store
