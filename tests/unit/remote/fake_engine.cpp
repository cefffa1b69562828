// A stand-in for the remote-desktop engine, steered by files in the folder named by
// RD_FAKE_DIR. For a run with the flag "--<name>" it appends a line to "calls" (its
// arguments and APPDIR, as JSON), writes "<name>.stderr" to standard error and then
// "<name>.stdout" to standard output, stops for good when "<name>.stall" exists, and
// exits with the code in "<name>.exit" (0 when there is none).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace {

std::optional<std::string> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_all(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) std::exit(3);
    done += static_cast<size_t>(n);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* dir_env = std::getenv("RD_FAKE_DIR");
  if (!dir_env) {
    std::fputs("fake engine: RD_FAKE_DIR is not set\n", stderr);
    return 2;
  }
  const std::string dir = dir_env;

  nlohmann::json call = {{"args", nlohmann::json::array()}, {"appdir", nullptr}};
  for (int i = 1; i < argc; ++i) call["args"].push_back(argv[i]);
  if (const char* appdir = std::getenv("APPDIR")) call["appdir"] = appdir;
  {
    std::ofstream calls(dir + "/calls", std::ios::app);
    calls << call.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
  }

  std::string name = argc > 1 ? argv[1] : "none";
  name.erase(0, name.find_first_not_of('-'));
  const std::string base = dir + "/" + name;
  if (auto err = read_file(base + ".stderr")) write_all(2, *err);
  if (auto out = read_file(base + ".stdout")) write_all(1, *out);
  if (read_file(base + ".stall"))
    for (;;) ::pause();
  if (auto code = read_file(base + ".exit")) return std::atoi(code->c_str());
  return 0;
}
