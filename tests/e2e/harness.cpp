/*
 * Starts the program in a temporary directory with an environment built for the test, then talks
 * to it over a Unix socket, one JSON line each way. The constructor spawns the process, connects,
 * and waits for the front end's page; `eval`, `address`, `bridge_content_type` and `wait_true` all
 * go through `request`, which handles one exchange at a time on the single connection. `wait_exit`
 * is where the child is reaped, and the status it stores lets `stop` and the destructor be called
 * after the process has ended. Standard error goes to a file, which is read afresh whenever its
 * text is needed.
 */
#include "harness.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace e2e {
namespace {

// `mkdtemp` writes the chosen name over the X's in place, so it needs the string's own writable
// buffer.
std::string make_temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "ov-e2e-XXXXXX").string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

}  // namespace

std::string program_path() {
  if (const char* p = std::getenv("OV_E2E_PROGRAM")) return p;
  return OV_E2E_PROGRAM_DEFAULT;
}

// Throws only for a failed setup or spawn. If the program quits early or its page never appears,
// construction still completes; the test then sees it through `wait_exit`, or as an exception from
// `eval` that carries the standard error text.
App::App(Launch launch) {
  m_dir = make_temp_dir();
  if (launch.home) {
    m_home = *launch.home;
  } else {
    m_home = m_dir + "/home";
    std::filesystem::create_directories(m_home);
    m_own_home = true;
  }
  m_stderr_path = m_dir + "/stderr.log";
  m_socket = m_dir + "/control.sock";

  // Later steps win: inherited values, then the test's own directories and socket, then
  // `launch.env`. `emplace` fills in only what is absent, so an inherited LANG=C stays, while a
  // LANG in `launch.env` replaces it.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv(*e);
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env["HOME"] = m_home;
  env["XDG_DATA_HOME"] = m_home + "/.local/share";
  env["XDG_CACHE_HOME"] = m_home + "/.cache";
  env["XDG_CONFIG_HOME"] = m_home + "/.config";
  env["OV_E2E_CONTROL"] = m_socket;
  env.emplace("ORVEL_SHARED_SIGNIN", "0");
  env.emplace("LANG", "en_US.UTF-8");
  for (auto& [k, v] : launch.env) env[k] = v;
  // The strings are all in place before pointers to them are taken, since a growing vector would
  // move them. Both vectors must live until the spawn.
  std::vector<std::string> env_strings;
  for (auto& [k, v] : env) env_strings.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);

  std::string program = program_path();
  std::vector<std::string> args{program};
  args.insert(args.end(), launch.args.begin(), launch.args.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, m_stderr_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // `posix_spawn` returns the error number itself rather than setting `errno`.
  int err = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) throw std::runtime_error("cannot start " + program + ": " + std::strerror(err));
  connect_control(std::chrono::seconds(20));
  // The main window starts on an empty document; wait for the front end's own.
  wait_true("return !!window.__OV_API__ && location.protocol === 'ov:';", std::chrono::seconds(20));
}

// The process is stopped first, so that it no longer writes into the directory being removed.
// OV_E2E_KEEP leaves the files for inspection.
App::~App() {
  stop();
  if (m_control >= 0) close(m_control);
  std::error_code ec;
  if (!std::getenv("OV_E2E_KEEP")) {
    if (m_own_home)
      std::filesystem::remove_all(m_dir, ec);
    else {
      // With a HOME passed in, only the harness's own files go. The last `remove` takes the
      // directory only if it is empty, and errors are ignored through `ec`.
      std::filesystem::remove(m_stderr_path, ec);
      std::filesystem::remove(m_socket, ec);
      std::filesystem::remove(m_dir, ec);
    }
  }
}

// The program binds its socket some time after the spawn, so early attempts are expected to fail.
// On timeout `m_control` stays -1, which `request` reports.
void App::connect_control(std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, m_socket.c_str(), sizeof addr.sun_path - 1);
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      m_control = fd;
      return;
    }
    close(fd);
    // A zero timeout checks once without blocking, so a program that has already ended cuts the
    // wait short.
    if (wait_exit(std::chrono::milliseconds(0))) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

nlohmann::json App::request(const nlohmann::json& message) {
  if (m_control < 0) throw std::runtime_error("no control connection; stderr: " + stderr_text());
  std::string line = message.dump() + "\n";
  if (write(m_control, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
    throw std::runtime_error("control write failed");
  std::string reply;
  char c;
  // Reads byte by byte so as to stop exactly at the line's end. If the connection closes first,
  // the empty or partial text fails to parse and is reported as a closed connection.
  while (read(m_control, &c, 1) == 1) {
    if (c == '\n') break;
    reply.push_back(c);
  }
  auto parsed = nlohmann::json::parse(reply, nullptr, false);
  if (parsed.is_discarded()) throw std::runtime_error("control connection closed; stderr: " + stderr_text());
  return parsed;
}

// Sends no `timeout_ms`, so the control side's 60,000 ms applies. A script that fails and a lost
// connection both end in std::runtime_error.
nlohmann::json App::eval(const std::string& js, const std::string& window) {
  auto parsed = request({{"window", window}, {"js", js}});
  if (!parsed.value("ok", false)) throw std::runtime_error("script failed: " + parsed.value("error", std::string("?")));
  return parsed["value"];
}

std::string App::address(const std::string& window) {
  auto parsed = request({{"window", window}, {"address", true}});
  if (!parsed.value("ok", false) || !parsed["value"].is_string()) return "";
  return parsed["value"].get<std::string>();
}

std::string App::bridge_content_type() {
  auto parsed = request({{"bridge_content_type", true}});
  if (!parsed.value("ok", false) || !parsed["value"].is_string()) return "";
  return parsed["value"].get<std::string>();
}

// Tries at least once, even with a zero timeout, and the last try may run past the deadline by its
// own 2 seconds. Only a JSON `true` counts; 1 or a non-empty string does not.
bool App::wait_true(const std::string& js, std::chrono::milliseconds timeout, const std::string& window) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    // Each try is short: a script sent to a page that is being replaced is never answered.
    try {
      auto parsed = request({{"window", window}, {"js", js}, {"timeout_ms", 2000}});
      if (parsed.value("ok", false) && parsed["value"] == true) return true;
    } catch (const std::runtime_error&) {
      // The page may be between documents.
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

std::string App::stderr_text() const {
  std::ifstream in(m_stderr_path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Searches the whole log on each pass, so a line written before the call is found too, and asking
// again for the same text gives the same first match.
std::optional<std::string> App::wait_stderr(const std::string& needle, std::chrono::milliseconds timeout) {
  auto deadline = std::chrono::steady_clock::now() + timeout;
  do {
    std::istringstream lines(stderr_text());
    std::string line;
    while (std::getline(lines, line))
      if (line.find(needle) != std::string::npos) return line;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  } while (std::chrono::steady_clock::now() < deadline);
  return std::nullopt;
}

std::optional<int> App::wait_exit(std::chrono::milliseconds timeout) {
  // A child can be reaped only once; later calls must answer from the stored status.
  if (m_status) return m_status;
  if (m_pid <= 0) return std::nullopt;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(m_pid, &status, WNOHANG);
    if (r == m_pid) {
      // Exit code 3 is stored as 3, death by SIGTERM as -15, so the sign tells the two apart.
      m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      return m_status;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

int App::stop() {
  if (m_status) return *m_status;
  if (m_pid <= 0) return 0;
  kill(m_pid, SIGTERM);
  if (auto s = wait_exit(std::chrono::seconds(5))) return *s;
  kill(m_pid, SIGKILL);
  return wait_exit(std::chrono::seconds(5)).value_or(-9);
}

// Gives an empty string when the command cannot be started; its exit status is not passed on.
std::string run_capture(const std::vector<std::string>& args) {
  int pipefd[2];
  // Both ends close on exec; the copy that `dup2` makes as the child's standard output does not
  // carry the flag and stays open.
  if (pipe2(pipefd, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipefd[1], 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> copy = args;
  std::vector<char*> argv;
  for (auto& a : copy) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, the read loop below would never see end of file.
  close(pipefd[1]);
  std::string out;
  if (err == 0) {
    char buf[4096];
    ssize_t n;
    while ((n = read(pipefd[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    int status;
    // Waiting comes after the output is drained, as a child blocked on a full pipe would never
    // exit.
    waitpid(pid, &status, 0);
  }
  close(pipefd[0]);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

}  // namespace e2e
