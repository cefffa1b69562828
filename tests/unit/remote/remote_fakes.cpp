#include "remote_fakes.h"

#include <fstream>
#include <sstream>

#include "orvel/test_support/files.h"

namespace remote_test {

namespace fs = std::filesystem;

namespace {

// systemctl: records its arguments, stalls, is ended by a signal or exits as told.
constexpr const char* kFakeSystemctl = R"sh(printf '%s\n' "$*" >> "$RD_FAKE_DIR/systemctl.calls"
if [ -f "$RD_FAKE_DIR/systemctl.signal" ]; then kill -s "$(cat "$RD_FAKE_DIR/systemctl.signal")" $$; fi
if [ -f "$RD_FAKE_DIR/systemctl.stall" ]; then exec sleep 1000; fi
if [ -f "$RD_FAKE_DIR/systemctl.exit" ]; then exit "$(cat "$RD_FAKE_DIR/systemctl.exit")"; fi
exit 0
)sh";

// pkexec: records the program it was asked to run, refuses as told, or runs it.
constexpr const char* kFakePkexec = R"sh(printf '%s\n' "$1" >> "$RD_FAKE_DIR/pkexec.calls"
if [ -f "$RD_FAKE_DIR/pkexec.exit" ]; then exit "$(cat "$RD_FAKE_DIR/pkexec.exit")"; fi
exec "$@"
)sh";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

RemoteFakes::RemoteFakes() {
  m_programs.add("systemctl", kFakeSystemctl);
  m_programs.add("pkexec", kFakePkexec);
}

std::string RemoteFakes::path_with_fakes() const { return m_programs.dir() + ":/usr/local/bin:/usr/bin:/bin"; }

void RemoteFakes::put(const std::string& name, const std::string& content) const {
  std::ofstream(dir() / name, std::ios::binary) << content;
}

void RemoteFakes::install_engine(const fs::path& where) const {
  fs::create_directories(where.parent_path());
  fs::copy_file(fake_engine_program(), where, fs::copy_options::overwrite_existing);
}

std::vector<nlohmann::json> RemoteFakes::engine_calls() const {
  std::vector<nlohmann::json> calls;
  for (const std::string& line : lines_of(orvel::test_support::read_file(dir() / "calls")))
    calls.push_back(nlohmann::json::parse(line));
  return calls;
}

std::vector<std::string> RemoteFakes::tool_calls(const std::string& name) const {
  return lines_of(orvel::test_support::read_file(dir() / (name + ".calls")));
}

fs::path fake_engine_program() { return RD_FAKE_ENGINE; }

}  // namespace remote_test
