// fm_preview: a media file whole as Base64, any other file as text up to 256 KiB, or a
// kind that says it cannot be shown.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "orvel/base/result.h"

namespace orvel::files {

inline constexpr size_t kMediaLimit = 12 * 1024 * 1024;
inline constexpr size_t kTextLimit = 256 * 1024;
inline constexpr size_t kBinaryProbe = 8000;

// The MIME type of a lower-cased media extension; none for any other.
std::optional<std::string_view> media_mime(std::string_view ext);

// Reads from `fd` until its end or until more than `cap` bytes have come; `larger` tells
// which. Never reads more than cap + 1 bytes.
struct CappedRead {
  std::string bytes;
  bool larger = false;
};
ov::Result<CappedRead> read_capped(int fd, size_t cap);

ov::Result<nlohmann::json> preview_file(const std::string& path);

}  // namespace orvel::files
