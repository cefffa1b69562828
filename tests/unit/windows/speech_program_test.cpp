// The real speech program, where the system has it: speech goes to a small recorder of
// the speech server's line protocol instead of a server, so what the program asks for
// (language, rate, the text) can be read back.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "orvel/base/process.h"
#include "orvel/test_support/env_guard.h"
#include "orvel/test_support/scratch_dir.h"
#include "windows/speech.h"

namespace orvel::windows {
namespace {

using namespace std::chrono_literals;

// Answers each command of a client as the server does when all goes well and keeps the
// lines of each connection. A message is the lines between "SPEAK" and ".".
class ProtocolRecorder {
 public:
  explicit ProtocolRecorder(std::string path) : m_path(std::move(path)) {
    m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", m_path.c_str());
    if (::bind(m_listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_listener, 8) != 0)
      throw std::runtime_error("recorder socket");
    m_thread = std::thread([this] { serve(); });
  }
  ~ProtocolRecorder() {
    ::shutdown(m_listener, SHUT_RDWR);
    m_thread.join();
    ::close(m_listener);
  }

  // Waits until `n` connections have ended; their lines, without line ends.
  std::vector<std::vector<std::string>> sessions(size_t n) {
    std::unique_lock lock(m_mutex);
    m_changed.wait_for(lock, 10s, [&] { return m_sessions.size() >= n; });
    return m_sessions;
  }

 private:
  void serve() {
    for (;;) {
      int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::vector<std::string> lines;
      std::string buffer;
      bool in_message = false;
      char chunk[4096];
      for (ssize_t n; (n = ::read(fd, chunk, sizeof chunk)) > 0;) {
        buffer.append(chunk, static_cast<size_t>(n));
        for (size_t end; (end = buffer.find("\r\n")) != std::string::npos;) {
          std::string line = buffer.substr(0, end);
          buffer.erase(0, end + 2);
          lines.push_back(line);
          std::string reply;
          if (in_message) {
            if (line == ".") {
              in_message = false;
              reply = "225-1\r\n225 OK MESSAGE QUEUED\r\n";
            }
          } else if (line.starts_with("SPEAK") || line.starts_with("speak")) {
            in_message = true;
            reply = "230 OK RECEIVING DATA\r\n";
          } else if (line.starts_with("QUIT") || line.starts_with("quit")) {
            reply = "231 HAPPY HACKING\r\n";
          } else {
            reply = "200 OK\r\n";
          }
          if (!reply.empty() && ::write(fd, reply.data(), reply.size()) < 0) break;
        }
      }
      ::close(fd);
      std::lock_guard lock(m_mutex);
      m_sessions.push_back(std::move(lines));
      m_changed.notify_all();
    }
  }

  std::string m_path;
  int m_listener = -1;
  std::thread m_thread;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::vector<std::string>> m_sessions;
};

bool has_line(const std::vector<std::string>& lines, const std::string& wanted) {
  for (const auto& line : lines)
    if (strcasecmp(line.c_str(), wanted.c_str()) == 0) return true;
  return false;
}

TEST(SpeechProgram, RealProgramGetsLanguageRateAndText) {
  if (!base::find_program({.program = "spd-say"}))
    GTEST_SKIP() << "spd-say is not installed (Debian: speech-dispatcher)";
  const test_support::ScratchDir dir("ov-ssip");
  const std::string socket = dir / "speechd.sock";
  ProtocolRecorder recorder(socket);
  const test_support::EnvGuard address("SPEECHD_ADDRESS", "unix_socket:" + socket);

  // The cancel, then the message; a text beginning with "-" is spoken, not an option.
  ASSERT_TRUE(speak("-5 degrees", std::string("fa-IR"), 1.5f));
  auto sessions = recorder.sessions(2);
  ASSERT_GE(sessions.size(), 2u);
  EXPECT_TRUE(has_line(sessions[0], "CANCEL ALL")) << testing::PrintToString(sessions[0]);
  const auto& message = sessions[1];
  EXPECT_TRUE(has_line(message, "SET self LANGUAGE fa")) << testing::PrintToString(message);
  EXPECT_TRUE(has_line(message, "SET self RATE 50")) << testing::PrintToString(message);
  EXPECT_TRUE(has_line(message, "-5 degrees")) << testing::PrintToString(message);

  // An empty language is passed on as it is; the program still sends the message.
  ASSERT_TRUE(speak("x", std::string(""), std::nullopt));
  sessions = recorder.sessions(4);
  ASSERT_GE(sessions.size(), 4u);
  EXPECT_TRUE(has_line(sessions[3], "SET self LANGUAGE ")) << testing::PrintToString(sessions[3]);
  EXPECT_TRUE(has_line(sessions[3], "x")) << testing::PrintToString(sessions[3]);
}

}  // namespace
}  // namespace orvel::windows
