// Helpers of the sign-in integration tests: child processes and the
// loopback HTTPS server that plays the platform (tests/support/platform-server.js).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvel/signin/http.h"
#include "orvel/test_support/files.h"
#include "orvel/test_support/scratch_dir.h"

namespace signin_test {

using orvel::test_support::ScratchDir;

struct RunResult {
  int status = -1;  // exit status, or -signal
  std::string out;
  std::string err;
};

// Runs argv with the environment changes (a value of none unsets the variable) and
// waits for it by pid.
RunResult run(const std::vector<std::string>& argv, const std::map<std::string, std::optional<std::string>>& env = {});

using orvel::test_support::read_file;
void write_file(const std::string& path, const std::string& text);
bool exists(const std::string& path);

struct Request {
  std::string method;
  std::string path;
  std::vector<std::string> mismatch;
};

// Starts the test server with a fresh CA for the platform's host.
class PlatformServer {
 public:
  PlatformServer();
  ~PlatformServer();
  PlatformServer(const PlatformServer&) = delete;
  PlatformServer& operator=(const PlatformServer&) = delete;

  bool running() const { return m_pid > 0 && m_port != 0; }
  // Replaces the routes; every request must carry the sign-in client's user agent.
  void set_routes(const nlohmann::json& routes);
  std::vector<Request> requests() const;
  void clear_requests();
  // A sign-in client that reaches this server, with its time-outs shortened to `wait`.
  orvel::signin::HttpClient client(std::chrono::milliseconds wait = std::chrono::milliseconds(1500)) const;
  // A sign-in client aimed at a loopback port where nothing listens.
  orvel::signin::HttpClient unreachable_client() const;
  const std::string& ca_file() const { return m_ca; }
  uint16_t port() const { return m_port; }

 private:
  ScratchDir m_dir;
  pid_t m_pid = -1;
  uint16_t m_port = 0;
  std::string m_ca;
};

// A reply of a route; `expect` holds the exact request body and, when given, the exact
// Authorization header (null: none).
nlohmann::json route(int status, const std::string& body, nlohmann::json expect = nlohmann::json::object());
nlohmann::json stalled_route(const std::string& stall, const std::string& body = "");

// Standard error written while `fn` runs.
template <class Fn>
std::string capture_stderr(Fn&& fn);

}  // namespace signin_test

#include <gtest/gtest.h>

template <class Fn>
std::string signin_test::capture_stderr(Fn&& fn) {
  ::testing::internal::CaptureStderr();
  fn();
  return ::testing::internal::GetCapturedStderr();
}
