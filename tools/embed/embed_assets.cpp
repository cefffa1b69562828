// Build-time tool: reads the list of embedded files, compresses each with Brotli
// (quality 11, window 2^22), stores equal contents once, computes the script hashes and
// writes a C++ source with the table sorted by key (exact lookup by binary search).
//
//   embed_assets --manifest LIST --output FILE.cpp --function ns::name
//
// LIST has one entry a line, fields separated by tabs:
//   file <TAB> /key <TAB> /path/on/the/build/machine
//   script-hash <TAB> /key
#include <brotli/encode.h>
#include <glib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Entry {
  std::string key;
  std::string path;
  size_t stream = 0;
  size_t plain_size = 0;
};

struct Stream {
  std::string compressed;
};

int fail(const std::string& text) {
  std::cerr << "embed_assets: " << text << "\n";
  return 1;
}

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return ss.str();
}

std::optional<std::string> compress(const std::string& plain) {
  size_t cap = BrotliEncoderMaxCompressedSize(plain.size());
  if (cap < 64) cap = 64;
  std::string out(cap, '\0');
  size_t size = cap;
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, 22, BROTLI_MODE_GENERIC, plain.size(),
                             reinterpret_cast<const uint8_t*>(plain.data()), &size,
                             reinterpret_cast<uint8_t*>(out.data())))
    return std::nullopt;
  out.resize(size);
  return out;
}

std::string sha256_source(const std::string& plain) {
  GChecksum* sum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(sum, reinterpret_cast<const guchar*>(plain.data()), static_cast<gssize>(plain.size()));
  guint8 digest[32];
  gsize len = sizeof digest;
  g_checksum_get_digest(sum, digest, &len);
  g_checksum_free(sum);
  gchar* b64 = g_base64_encode(digest, len);
  std::string out = "'sha256-" + std::string(b64) + "'";
  g_free(b64);
  return out;
}

std::vector<std::string> split_tabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  return out;
}

// A C++ string literal of `s`; the keys are plain ASCII paths, escaped anyway.
std::string quoted(const std::string& s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\%03o", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  std::string manifest, output, function;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    if (opt == "--manifest")
      manifest = argv[i + 1];
    else if (opt == "--output")
      output = argv[i + 1];
    else if (opt == "--function")
      function = argv[i + 1];
    else
      return fail("unknown option " + opt);
  }
  if (manifest.empty() || output.empty() || function.empty())
    return fail("usage: embed_assets --manifest LIST --output FILE.cpp --function ns::name");

  auto list = read_file(manifest);
  if (!list) return fail("cannot read " + manifest);

  std::map<std::string, Entry> entries;  // sorted by the bytes of the key
  std::vector<std::string> hash_keys;
  std::istringstream lines(*list);
  std::string line;
  std::vector<std::string> missing;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    auto f = split_tabs(line);
    if (f[0] == "file" && f.size() == 3) {
      if (f[1].empty() || f[1][0] != '/') return fail("key must begin with /: " + f[1]);
      if (entries.count(f[1])) return fail("duplicate key " + f[1]);
      entries.emplace(f[1], Entry{f[1], f[2]});
    } else if (f[0] == "script-hash" && f.size() == 2) {
      hash_keys.push_back(f[1]);
    } else {
      return fail("bad line in " + manifest + ": " + line);
    }
  }
  if (entries.empty()) return fail("no files listed in " + manifest);

  std::map<std::string, size_t> stream_of_content;
  std::vector<Stream> streams;
  std::map<std::string, std::string> hashes_by_key;
  for (auto& [key, e] : entries) {
    auto plain = read_file(e.path);
    if (!plain) {
      missing.push_back(key + " from " + e.path);
      continue;
    }
    e.plain_size = plain->size();
    hashes_by_key[key] = sha256_source(*plain);
    auto [it, fresh] = stream_of_content.emplace(*plain, streams.size());
    if (fresh) {
      auto packed = compress(*plain);
      if (!packed) return fail("Brotli compression failed for " + e.path);
      streams.push_back({std::move(*packed)});
    }
    e.stream = it->second;
  }
  if (!missing.empty()) {
    std::string text =
        "missing front-end files (the front end in frontend/, the npm packages "
        "through `npm ci` at the repository root):";
    for (const auto& m : missing) text += "\n  " + m;
    return fail(text);
  }
  for (const auto& k : hash_keys)
    if (!entries.count(k)) return fail("script hash of a key that is not listed: " + k);

  size_t sep = function.rfind("::");
  std::string ns = sep == std::string::npos ? "" : function.substr(0, sep);
  std::string name = sep == std::string::npos ? function : function.substr(sep + 2);

  std::ostringstream out;
  out << "// Generated by tools/embed/embed_assets from " << manifest << "; do not edit.\n"
      << "#include \"orvel/config/embedded_files.h\"\n\nnamespace {\n\n";
  for (size_t i = 0; i < streams.size(); ++i) {
    const std::string& s = streams[i].compressed;
    out << "const uint8_t kStream" << i << "[" << s.size() << "] = {";
    for (size_t b = 0; b < s.size(); ++b) {
      if (b % 20 == 0) out << "\n ";
      out << static_cast<unsigned>(static_cast<unsigned char>(s[b])) << ",";
    }
    out << "\n};\n\n";
  }
  out << "constexpr orvel::config::EmbeddedFile kFiles[] = {\n";
  for (const auto& [key, e] : entries)
    out << "    {" << quoted(key) << ", kStream" << e.stream << ", sizeof kStream" << e.stream << ", " << e.plain_size
        << "},\n";
  out << "};\n\n";
  if (hash_keys.empty()) {
    out << "constexpr std::span<const orvel::config::CspHash> kHashes;\n\n";
  } else {
    out << "constexpr orvel::config::CspHash kHashes[] = {\n";
    for (const auto& k : hash_keys)
      out << "    {orvel::config::CspHashKind::Script, " << quoted(hashes_by_key[k]) << ", " << quoted(k) << "},\n";
    out << "};\n\n";
  }
  out << "constexpr orvel::config::EmbeddedTable kTable{kFiles, kHashes};\n\n}  // namespace\n\n";
  if (!ns.empty()) out << "namespace " << ns << " {\n\n";
  out << "const orvel::config::EmbeddedTable& " << name << "() { return kTable; }\n";
  if (!ns.empty()) out << "\n}  // namespace " << ns << "\n";

  // Written whole, then renamed, so a failed run leaves no half file behind.
  std::string tmp = output + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << out.str();
    if (!f) return fail("cannot write " + tmp);
  }
  if (std::rename(tmp.c_str(), output.c_str()) != 0) return fail("cannot rename " + tmp + " to " + output);
  std::cout << "embed_assets: " << entries.size() << " keys, " << streams.size() << " streams -> " << output << "\n";
  return 0;
}
