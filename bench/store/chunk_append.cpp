// The shell's side of one store chunk, as the main thread runs it: decode a 2 MiB piece's
// Base64 text and append it to the download file. Reports the median, the 95th percentile
// and the worst of many pieces beside the 8 ms budget; reading the page call's JSON body
// (the framework's part, before the command runs) is shown beside it, with the JSON
// reader alone for comparison.
// Usage: bench-store-chunk [pieces]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <glib.h>
#include <nlohmann/json.hpp>

#include "payload_json.h"
#include "store/downloads.h"
#include "store/slots.h"

namespace {

using Clock = std::chrono::steady_clock;

std::string encode(const std::string& bytes) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string out(text);
  g_free(text);
  return out;
}

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Figures {
  double median, p95, worst;
};

Figures figures(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)], v.back()};
}

}  // namespace

int main(int argc, char** argv) {
  const int pieces = argc > 1 ? std::atoi(argv[1]) : 128;
  char dir[] = "/tmp/ov-bench-chunk-XXXXXX";
  if (!::mkdtemp(dir)) return 1;
  ::setenv("TMPDIR", dir, 1);

  std::string bytes(size_t{2} << 20, '\0');
  std::mt19937_64 random(7);
  for (char& c : bytes) c = static_cast<char>(random());
  const std::string text = encode(bytes);
  const std::string body = nlohmann::json{{"data", text}}.dump();

  orvel::StoreDownloadSlot slot;
  auto path = orvel::store::begin_download(slot, "bench.AppImage", std::nullopt);
  if (!path) {
    std::fprintf(stderr, "begin: %s\n", path.error().c_str());
    return 1;
  }
  std::vector<double> chunk, parse, reader;
  for (int i = 0; i < pieces; ++i) {
    if (i % 8 == 0) {
      const auto start = Clock::now();
      const auto parsed = nlohmann::json::parse(body);
      if (parsed.is_discarded()) return 1;
      reader.push_back(ms(Clock::now() - start));
    }
    auto start = Clock::now();
    auto args = ov::parse_payload(body);
    parse.push_back(ms(Clock::now() - start));
    start = Clock::now();
    auto count = orvel::store::append_chunk(slot, (*args)["data"].get_ref<const std::string&>(), *path);
    chunk.push_back(ms(Clock::now() - start));
    if (!count) {
      std::fprintf(stderr, "chunk: %s\n", count.error().c_str());
      return 1;
    }
  }
  (void)orvel::store::cancel_download(slot, std::nullopt);
  std::filesystem::remove_all(dir);

  const Figures c = figures(chunk);
  const Figures p = figures(parse);
  const Figures r = figures(reader);
  std::printf("%d pieces of 2 MiB (%zu bytes of Base64 each), into %s\n", pieces, text.size(), dir);
  std::printf("decode and append: median %.2f ms, p95 %.2f ms, worst %.2f ms   budget 8 ms at p95 (p95/budget %.2f)\n",
              c.median, c.p95, c.worst, c.p95 / 8.0);
  std::printf("call body read (framework, before the command): median %.2f ms, p95 %.2f ms\n", p.median, p.p95);
  std::printf("  the JSON reader alone on that body: median %.2f ms\n", r.median);
  std::printf("the main thread's whole share per piece at p95: %.2f ms\n", c.p95 + p.p95);
  return 0;
}
