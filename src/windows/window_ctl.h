// What `orvel_window_ctl` does to the calling window: the operation words and the
// operations each one carries out, in their order.
#pragma once

#include <optional>
#include <string_view>

#include "ov/result.h"
#include "ov/window.h"
#include "windows/window_size.h"

namespace orvel::windows {

enum class WindowOp { Size, Close, Front, OnTop, NotOnTop, Framed, Frameless, Maximize, Minimize, Fullscreen };

// The operation a word names, compared exactly; nothing for any other text.
std::optional<WindowOp> parse_window_op(std::string_view word);

// Carries out `op` on `window`; on the main thread, where each operation acts at once,
// the result is the operation's own: a window that has gone fails. Only the error of
// the operation that counts is reported.
ov::Status run_window_op(const ov::Window& window, WindowOp op, LogicalSize size);

}  // namespace orvel::windows
