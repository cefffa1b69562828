#include "support.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "orvel/base/sys.h"
#include "orvel/build_settings.h"
#include "orvel/signin/testing.h"

extern char** environ;

namespace signin_test {

namespace fs = std::filesystem;

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

bool exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

RunResult run(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env) {
  ScratchDir dir;
  const std::string out_path = dir / "out";
  const std::string err_path = dir / "err";

  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry(*e);
    const size_t eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [k, v] : env) {
    if (v)
      merged[k] = *v;
    else
      merged.erase(k);
  }
  std::vector<std::string> env_text;
  for (const auto& [k, v] : merged) env_text.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  RunResult result;
  if (rc != 0) return result;
  int status = 0;
  [[maybe_unused]] auto reaped = orvel::base::sys::wait_pid(pid, status);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

namespace {

std::string support_dir() { return std::string(OV_SIGNIN_SUPPORT_DIR); }

std::string host_of_origin() {
  const std::string origin = orvel::settings::kPlatformOrigin;
  return origin.substr(origin.find("://") + 3);
}

}  // namespace

PlatformServer::PlatformServer() {
  RunResult ca = run({support_dir() + "/make-test-ca.sh", m_dir.path(), host_of_origin()});
  if (ca.status != 0) return;
  m_ca = m_dir / "ca.pem";
  set_routes(nlohmann::json::object());
  std::vector<std::string> args = {"node", support_dir() + "/platform-server.js", m_dir.path()};
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  if (posix_spawnp(&m_pid, "node", nullptr, nullptr, argp.data(), environ) != 0) {
    m_pid = -1;
    return;
  }
  for (int i = 0; i < 200 && m_port == 0; ++i) {
    const std::string port = read_file(m_dir / "port");
    if (!port.empty())
      m_port = static_cast<uint16_t>(std::stoi(port));
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
}

PlatformServer::~PlatformServer() {
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    int status = 0;
    [[maybe_unused]] auto reaped = orvel::base::sys::wait_pid(m_pid, status);
  }
}

void PlatformServer::set_routes(const nlohmann::json& routes) {
  nlohmann::json plan = {{"user_agent", "OrvelDesktop-Signin/0.1.0"}, {"routes", routes}};
  const std::string tmp = m_dir / "scenario.json.tmp";
  write_file(tmp, plan.dump());
  fs::rename(tmp, m_dir / "scenario.json");
}

std::vector<Request> PlatformServer::requests() const {
  std::vector<Request> out;
  std::istringstream lines(read_file(m_dir / "requests.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    auto j = nlohmann::json::parse(line);
    out.push_back({j["method"], j["path"], j["mismatch"].get<std::vector<std::string>>()});
  }
  return out;
}

void PlatformServer::clear_requests() {
  std::error_code ec;
  fs::remove(m_dir / "requests.jsonl", ec);
}

orvel::signin::HttpClient PlatformServer::client(std::chrono::milliseconds wait) const {
  auto client = orvel::signin::build_signin_http_client();
  orvel::signin::testing::route_to_loopback(client, m_port, m_ca);
  orvel::signin::testing::set_timeouts(client, wait, wait, wait);
  return client;
}

orvel::signin::HttpClient PlatformServer::unreachable_client() const {
  auto client = orvel::signin::build_signin_http_client();
  // Port 9 (discard) on loopback has no listener here: the connection is refused.
  orvel::signin::testing::route_to_loopback(client, 9, m_ca);
  return client;
}

nlohmann::json route(int status, const std::string& body, nlohmann::json expect) {
  return {{"status", status}, {"body", body}, {"expect", std::move(expect)}};
}

nlohmann::json stalled_route(const std::string& stall, const std::string& body) {
  return {{"status", 200}, {"body", body}, {"stall", stall}};
}

}  // namespace signin_test
