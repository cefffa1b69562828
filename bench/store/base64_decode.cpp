// The chunk decoder's speed beside coreutils `base64 -d` on the same text, in the same run:
// the text the store bridge sends (one line), and the same wrapped at 76 columns.
// Usage: bench-store-base64 [MiB] [runs]
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <glib.h>

#include "orvel/base/process.h"
#include "store/chunk_codec.h"

namespace {

using Clock = std::chrono::steady_clock;

// Standard Base64, on one line or with a line feed after every `wrap` characters.
std::string encode(const std::string& bytes, size_t wrap) {
  gchar* text = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  const std::string line(text);
  g_free(text);
  if (!wrap) return line;
  std::string out;
  // Each line gets one line feed, the last short one too. 100 characters wrapped at 76 make two
  // lines, and 100 + 100 / 76 + 1 = 102 is their exact length.
  out.reserve(line.size() + line.size() / wrap + 1);
  for (size_t at = 0; at < line.size(); at += wrap) {
    // append stops at the end of the text, so the last piece may be shorter than `wrap`.
    out.append(line, at, wrap);
    out.push_back('\n');
  }
  return out;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double ours(const std::string& text, size_t expected) {
  const auto start = Clock::now();
  auto decoded = orvel::store::decode_base64_chunk(text);
  // The time is taken before the result is checked, so the check is not part of the figure.
  const double took = seconds_since(start);
  // A failed decode or a wrong length ends the program, so no speed is ever printed for it.
  if (!decoded || decoded->size() != expected) {
    std::fprintf(stderr, "decoder gave a wrong result\n");
    std::exit(1);
  }
  return took;
}

double coreutils(const std::string& file) {
  const int in = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  orvel::base::SpawnOptions options;
  options.in = orvel::base::Stdio::from(in);
  options.out = orvel::base::Stdio::null();
  // The figure takes in starting the process and waiting for its end, but not opening the file.
  // The output goes to the null device, so no time is spent here reading it.
  const auto start = Clock::now();
  auto child =
      orvel::base::ChildProcess::spawn(orvel::base::Command{"base64", {"-d"}, std::nullopt, std::nullopt}, options);
  ::close(in);
  if (!child || !(*child)->wait() || !(*child)->exit_status()->success()) {
    std::fprintf(stderr, "base64 -d failed\n");
    std::exit(1);
  }
  return seconds_since(start);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // With an even count this is the upper of the two middle values: 1, 2, 3, 4 gives 3.
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
  std::string bytes(mib << 20, '\0');
  // A fixed seed, so every run of the program decodes the same bytes.
  std::mt19937_64 random(42);
  // A whole number of MiB divides by 8, so no bytes are left over at the end.
  for (size_t i = 0; i + 8 <= bytes.size(); i += 8) {
    const uint64_t r = random();
    std::memcpy(bytes.data() + i, &r, 8);
  }
  char dir[] = "/tmp/ov-bench-base64-XXXXXX";
  if (!::mkdtemp(dir)) return 1;
  std::printf("%zu MiB of random bytes, median of %d runs\n", mib, runs);
  // 0 makes encode return the text as one line.
  for (size_t wrap : {size_t{0}, size_t{76}}) {
    const std::string text = encode(bytes, wrap);
    const std::string file = std::string(dir) + "/text";
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    std::vector<double> a, b;
    // The two decoders take turns, so a change in the computer's load during the runs falls on
    // both and not on one alone.
    for (int r = 0; r < runs; ++r) {
      a.push_back(ours(text, bytes.size()));
      b.push_back(coreutils(file));
    }
    // Both rates count decoded bytes, not Base64 characters, in units of 10^6: 256 MiB is 268.4
    // MB.
    const double mb = static_cast<double>(bytes.size()) / 1e6;
    const double our_rate = mb / median(a);
    const double their_rate = mb / median(b);
    // A ratio above 1 means that decode_base64_chunk is the faster one.
    std::printf("%-22s decode_base64_chunk %8.0f MB/s   base64 -d %8.0f MB/s   ratio %.2f\n",
                wrap ? "wrapped at 76 columns:" : "one line (the bridge):", our_rate, their_rate,
                our_rate / their_rate);
    std::remove(file.c_str());
  }
  ::rmdir(dir);
  return 0;
}
