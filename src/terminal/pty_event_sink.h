// Where a session's output and end go. The command layer binds these to page events; the
// tests bind them to recorders.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvel::terminal {

struct PtyEventSink {
  // One read's text, in whole UTF-8 characters. `delivered` must be called once, when the
  // receiver has taken the text in; until then its bytes count against the session's
  // backlog, and the reader stops reading while the backlog is too large.
  std::function<void(uint32_t id, std::string text, std::function<void()> delivered)> data;
  // Once per session, after its last data.
  std::function<void(uint32_t id)> exit;
};

}  // namespace orvel::terminal
