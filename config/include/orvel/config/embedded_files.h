// The embedded file map: the front end's files, Brotli-compressed at build
// time into a table fixed in the executable, looked up by exact key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::config {

// One key of a generated table. Keys that name the same bytes point at one stream.
struct EmbeddedFile {
  std::string_view key;   // "/index.html"
  const uint8_t* brotli;  // one standard Brotli stream (RFC 7932)
  std::size_t brotli_size;
  std::size_t plain_size;
};

enum class CspHashKind { Script, Style };

// "'sha256-<base64>'" of one file's plain bytes, in the form a policy's sources use.
struct CspHash {
  CspHashKind kind;
  std::string_view value;
  std::string_view key;  // the file it was computed from
};

// What the build-time tool (tools/embed) generates: files sorted by the bytes of the key.
struct EmbeddedTable {
  std::span<const EmbeddedFile> files;
  std::span<const CspHash> script_hashes;
};

class EmbeddedFileMap {
 public:
  explicit EmbeddedFileMap(const EmbeddedTable& table) : m_table(&table) {}

  // The plain bytes of `key` ("/app.js"; exact and case-sensitive), decompressed in full
  // on every call; nothing for an unknown key or a stream that does not decode.
  std::optional<std::string> get(std::string_view key) const;
  const EmbeddedFile* find(std::string_view key) const;

  std::span<const EmbeddedFile> files() const { return m_table->files; }
  std::span<const CspHash> script_hashes() const { return m_table->script_hashes; }
  // Per-page hashes, by HTML key: empty in this build.
  const std::map<std::string, std::vector<std::string>>& page_hashes() const { return m_page_hashes; }

 private:
  const EmbeddedTable* m_table;
  std::map<std::string, std::vector<std::string>> m_page_hashes;
};

// Decompresses one whole Brotli stream of a known plain size.
std::optional<std::string> brotli_decompress(std::span<const uint8_t> stream, std::size_t plain_size);

}  // namespace orvel::config
