// The table of terminal sessions, by id; the application keeps one as managed state.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "orvel/base/result.h"
#include "terminal/pty_event_sink.h"
#include "terminal/pty_session.h"
#include "terminal/spawn_options.h"

namespace orvel {

namespace terminal {

struct SpawnRequest {
  std::optional<std::string> shell;  // absent or empty: the default shell
  std::optional<std::string> cwd;
  std::optional<uint16_t> cols;
  std::optional<uint16_t> rows;
};

// Holds a new session's output back until the caller has sent the spawn's reply; opens
// when told to or when it goes.
class OutputGate {
 public:
  explicit OutputGate(std::shared_ptr<PtySession> session) : m_session(std::move(session)) {}
  OutputGate(OutputGate&&) noexcept = default;
  OutputGate& operator=(OutputGate&&) noexcept = default;
  ~OutputGate() { open(); }
  void open() {
    if (m_session) m_session->open_gate();
    m_session.reset();
  }

 private:
  std::shared_ptr<PtySession> m_session;
};

struct SpawnedSession {
  uint32_t id;
  std::string shell;
  OutputGate gate;
};

// The id after `last` that is neither 0 nor taken; none when every id is taken.
std::optional<uint32_t> next_session_id(uint32_t last, const std::function<bool(uint32_t)>& taken);

}  // namespace terminal

class PtySessions {
 public:
  PtySessions() = default;
  PtySessions(const PtySessions&) = delete;
  PtySessions& operator=(const PtySessions&) = delete;
  // Ends every session still stored.
  ~PtySessions();

  // Starts a shell on a new pseudo-terminal and stores it under the next id. Its output
  // goes to `sink` once the returned gate is open.
  ov::Result<terminal::SpawnedSession> spawn(const terminal::SpawnRequest& request, terminal::PtyEventSink sink);
  // "no such terminal" for an id that is not stored.
  // Sends `data` to the session's shell; `done` is answered once it has all gone to the
  // terminal (PtySession::write), or at once with "no such terminal".
  void write(uint32_t id, std::string data, terminal::WriteDone done);
  ov::Status resize(uint32_t id, uint16_t cols, uint16_t rows);
  // Removes and ends the session; an unknown id is not an error.
  void kill(uint32_t id);

 private:
  std::shared_ptr<terminal::PtySession> find(uint32_t id);

  std::mutex m_mutex;
  std::unordered_map<uint32_t, std::shared_ptr<terminal::PtySession>> m_sessions;
  uint32_t m_next_id = 0;  // the last id given out
};

}  // namespace orvel
