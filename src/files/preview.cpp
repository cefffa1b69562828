#include "files/preview.h"

#include <glib.h>

#include "files/fs_calls.h"
#include "files/path_rules.h"
#include "files/text_case.h"
#include "orvel/base/glib_owners.h"
#include "orvel/base/nul.h"
#include "orvel/base/sys.h"
#include "orvel/base/utf8.h"

namespace orvel::files {
namespace {

using nlohmann::json;

constexpr struct {
  std::string_view ext;
  std::string_view mime;
} kMedia[] = {
    {"png", "image/png"},   {"jpg", "image/jpeg"},      {"jpeg", "image/jpeg"},  {"gif", "image/gif"},
    {"bmp", "image/bmp"},   {"svg", "image/svg+xml"},   {"ico", "image/x-icon"}, {"webp", "image/webp"},
    {"avif", "image/avif"}, {"pdf", "application/pdf"}, {"mp3", "audio/mpeg"},   {"ogg", "audio/ogg"},
    {"wav", "audio/wav"},   {"mp4", "video/mp4"},       {"webm", "video/webm"},
};

json media_reply(std::string_view bytes, std::string_view mime) {
  base::GText encoded(g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size()));
  return json{{"data", encoded ? encoded.get() : ""}, {"kind", "media"}, {"mime", mime}};
}

json text_reply(std::string_view bytes, bool truncated) {
  if (bytes.substr(0, kBinaryProbe).find('\0') != std::string_view::npos) return json{{"kind", "binary"}};
  return json{{"kind", "text"}, {"text", base::lossy_utf8(bytes)}, {"truncated", truncated}};
}

}  // namespace

std::optional<std::string_view> media_mime(std::string_view ext) {
  for (const auto& media : kMedia)
    if (media.ext == ext) return media.mime;
  return std::nullopt;
}

ov::Result<CappedRead> read_capped(int fd, size_t cap) {
  CappedRead out;
  char buffer[64 * 1024];
  for (;;) {
    const size_t want = std::min(sizeof buffer, cap + 1 - out.bytes.size());
    OV_TRY(n, base::sys::read_some(fd, std::span(buffer, want)));
    if (n == 0) return out;
    out.bytes.append(buffer, n);
    if (out.bytes.size() > cap) {
      out.bytes.resize(cap);
      out.larger = true;
      return out;
    }
  }
}

ov::Result<json> preview_file(const std::string& path) {
  OV_TRY_STATUS(base::refuse_nul(path));
  // What the entry is and how large comes from a path descriptor: nothing is opened for
  // reading before the choice is made.
  OV_TRY(entry, open_path_at(AT_FDCWD, path.c_str(), Follow::Yes));
  std::optional<std::string_view> mime;
  if (const auto name = file_name(path))
    if (const auto ext = extension(*name)) mime = media_mime(lower_text(base::lossy_utf8(*ext)));

  if (S_ISDIR(entry.info.st_mode)) return ov::fail(ov::os_error_text(EISDIR));
  // Devices, pipes and sockets are never opened for reading: they show as an empty file.
  if (!S_ISREG(entry.info.st_mode)) return mime ? media_reply("", *mime) : text_reply("", false);

  const auto size = static_cast<uint64_t>(entry.info.st_size);
  // Media over the limit is "big" from its size alone, even when it may not be read.
  if (mime && size > kMediaLimit) return json{{"kind", "big"}};
  OV_TRY(fd, reopen_file(entry));
  if (mime) {
    // The file may have grown since its size was read: what lies past the limit is "big".
    OV_TRY(read, read_capped(fd.get(), kMediaLimit));
    if (read.larger) return json{{"kind", "big"}};
    return media_reply(read.bytes, *mime);
  }
  std::string bytes(static_cast<size_t>(std::min<uint64_t>(size, kTextLimit)), '\0');
  OV_TRY(n, base::sys::read_some(fd.get(), bytes));
  bytes.resize(n);
  return text_reply(bytes, n < size);
}

}  // namespace orvel::files
