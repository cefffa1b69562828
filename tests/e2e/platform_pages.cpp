/*
 * Runs a script and then a Node server as child processes, and exchanges data with the server
 * through files in a scratch directory. The constructor waits for the port that the server reports
 * in ports.json, and env() hands that port to the launched program. Pages go out under site/HOST,
 * and requests come back from requests.jsonl.
 */
#include "platform_pages.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "orvel/base/sys.h"
#include "orvel/test_support/files.h"

extern char** environ;

namespace e2e {
namespace {

namespace fs = std::filesystem;

pid_t spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  // The pointers reach into `args`, which is held by value and so outlives the spawn call.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  [[maybe_unused]] auto reaped = orvel::base::sys::wait_pid(pid, status);
  return status;
}

}  // namespace

PlatformPages::PlatformPages(std::vector<std::string> hosts) : m_hosts(std::move(hosts)) {
  const std::string support = std::string(OV_E2E_SUPPORT_DIR);
  pid_t ca = spawn({support + "/make-test-ca.sh", dir(), m_hosts.empty() ? "localhost" : m_hosts.front()});
  // On this return the port stays 0, so ready() is false, and the destructor finds no process to
  // end.
  if (ca < 0 || wait_for(ca) != 0) return;
  m_pid = spawn({"node", support + "/page-server.js", dir()});
  if (m_pid < 0) return;
  // Up to 400 tries 25 ms apart: about ten seconds.
  for (int i = 0; i < 400 && m_proxy_port == 0; ++i) {
    // With exceptions off, half-written JSON yields a discarded value, which is no object, so the
    // loop tries again.
    auto ports = nlohmann::json::parse(orvel::test_support::read_file(fs::path(dir()) / "ports.json"), nullptr, false);
    if (ports.is_object() && ports.contains("proxy"))
      m_proxy_port = ports["proxy"].get<int>();
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

PlatformPages::~PlatformPages() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    // Reaps the server before m_dir is destroyed, which happens after this body.
    wait_for(m_pid);
  }
}

void PlatformPages::put(const std::string& host, const std::string& path, const std::string& body) const {
  // Joining an absolute path would replace everything before it, so "/keep.html" is cut to
  // "keep.html".
  fs::path file = fs::path(dir()) / "site" / host / path.substr(path.starts_with("/") ? 1 : 0);
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << body;
}

std::map<std::string, std::string> PlatformPages::env() const {
  std::string hosts;
  for (const auto& h : m_hosts) hosts += (hosts.empty() ? "" : ",") + h;
  return {{"OV_E2E_PROXY", "http://127.0.0.1:" + std::to_string(m_proxy_port)},
          {"OV_E2E_CERTIFICATE", m_dir / "server.pem"},
          {"OV_E2E_HOSTS", hosts}};
}

std::vector<nlohmann::json> PlatformPages::requests() const {
  std::vector<nlohmann::json> out;
  std::istringstream lines(orvel::test_support::read_file(fs::path(dir()) / "requests.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    auto entry = nlohmann::json::parse(line, nullptr, false);
    // Skips a line that doesn't parse, such as one still being written.
    if (!entry.is_discarded()) out.push_back(std::move(entry));
  }
  return out;
}

}  // namespace e2e
