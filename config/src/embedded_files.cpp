/*
 * Finds an embedded file by binary search and unpacks its Brotli stream into a new string, with no
 * cache between calls.
 */
#include "orvel/config/embedded_files.h"

#include <brotli/decode.h>

#include <algorithm>

namespace orvel::config {

std::optional<std::string> brotli_decompress(std::span<const uint8_t> stream, std::size_t plain_size) {
  std::string out(plain_size, '\0');
  // Passed in as the buffer's capacity and overwritten with the number of bytes produced, so a
  // stream that decodes to fewer bytes than recorded is rejected below.
  size_t decoded = plain_size;
  // A zero-length output buffer still needs a valid pointer.
  uint8_t dummy = 0;
  uint8_t* dst = plain_size ? reinterpret_cast<uint8_t*>(out.data()) : &dummy;
  BrotliDecoderResult r = BrotliDecoderDecompress(stream.size(), stream.data(), &decoded, dst);
  if (r != BROTLI_DECODER_RESULT_SUCCESS || decoded != plain_size) return std::nullopt;
  return out;
}

const EmbeddedFile* EmbeddedFileMap::find(std::string_view key) const {
  auto files = m_table->files;
  auto it = std::lower_bound(files.begin(), files.end(), key,
                             [](const EmbeddedFile& f, std::string_view k) { return f.key < k; });
  // For an absent key the search stops at the next larger key or at the end, hence both checks.
  if (it == files.end() || it->key != key) return nullptr;
  return &*it;
}

std::optional<std::string> EmbeddedFileMap::get(std::string_view key) const {
  const EmbeddedFile* f = find(key);
  if (!f) return std::nullopt;
  return brotli_decompress({f->brotli, f->brotli_size}, f->plain_size);
}

}  // namespace orvel::config
