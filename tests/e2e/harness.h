// Runs the real application for a test: its own HOME, its standard error captured, and
// the control socket for evaluating scripts in its pages.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace e2e {

struct Launch {
  std::vector<std::string> args;           // after the program name
  std::map<std::string, std::string> env;  // added to or replacing the inherited ones
  std::optional<std::string> home;         // reuse a HOME (a restart); a fresh one when empty
};

class App {
 public:
  explicit App(Launch launch = {});
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Evaluates `js` as an async function body in the window's page; its value as JSON.
  // Throws std::runtime_error when the page does not answer.
  nlohmann::json eval(const std::string& js, const std::string& window = "main");
  // The window's current address as the webview reports it.
  std::string address(const std::string& window = "main");
  // The Content-Type with which the page bridge marks its calls in this run.
  std::string bridge_content_type();
  // Polls `js` until it gives true, or the time runs out.
  bool wait_true(const std::string& js, std::chrono::milliseconds timeout, const std::string& window = "main");
  // Waits until standard error holds a line containing `needle`; returns that line.
  std::optional<std::string> wait_stderr(const std::string& needle, std::chrono::milliseconds timeout);
  std::string stderr_text() const;
  // Ends the process (SIGTERM, then SIGKILL); returns its exit status or -signal.
  int stop();
  // Waits for the process to end by itself.
  std::optional<int> wait_exit(std::chrono::milliseconds timeout);

  pid_t pid() const { return m_pid; }
  const std::string& home() const { return m_home; }

 private:
  void connect_control(std::chrono::milliseconds timeout);
  // One line to the control socket and its one-line answer.
  nlohmann::json request(const nlohmann::json& message);
  pid_t m_pid = -1;
  int m_control = -1;
  std::string m_home;
  std::string m_dir;
  std::string m_stderr_path;
  std::string m_socket;
  bool m_own_home = false;
  std::optional<int> m_status;
};

// Runs a command and returns its standard output (trimmed), for X tools like xdotool.
std::string run_capture(const std::vector<std::string>& argv);
// The path of the program under test.
std::string program_path();

}  // namespace e2e
