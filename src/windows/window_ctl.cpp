#include "windows/window_ctl.h"

#include <utility>

namespace orvel::windows {

std::optional<WindowOp> parse_window_op(std::string_view word) {
  static constexpr std::pair<std::string_view, WindowOp> kWords[] = {
      {"size", WindowOp::Size},           {"close", WindowOp::Close},
      {"front", WindowOp::Front},         {"ontop", WindowOp::OnTop},
      {"notontop", WindowOp::NotOnTop},   {"framed", WindowOp::Framed},
      {"frameless", WindowOp::Frameless}, {"maximize", WindowOp::Maximize},
      {"minimize", WindowOp::Minimize},   {"fullscreen", WindowOp::Fullscreen},
  };
  for (const auto& [text, op] : kWords)
    if (text == word) return op;
  return std::nullopt;
}

ov::Status run_window_op(const ov::Window& window, WindowOp op, LogicalSize size) {
  switch (op) {
    case WindowOp::Size: {
      ov::ignore(window.set_fullscreen(false), "a window that is gone fails at the resize");
      ov::ignore(window.unmaximize(), "a window that is gone fails at the resize");
      if (auto resized = window.set_size(size.width, size.height); !resized) return resized;
      ov::ignore(window.center_for_size(size.width, size.height), "the size was what was asked; the place is a wish");
      return {};
    }
    case WindowOp::Close:
      return window.close();
    case WindowOp::Front:
      ov::ignore(window.show(), "a window that is gone fails at the focus");
      return window.set_focus();
    case WindowOp::OnTop:
      return window.set_always_on_top(true);
    case WindowOp::NotOnTop:
      return window.set_always_on_top(false);
    case WindowOp::Framed:
      return window.set_decorations(true);
    case WindowOp::Frameless:
      return window.set_decorations(false);
    case WindowOp::Maximize:
      return window.maximize();
    case WindowOp::Minimize:
      return window.minimize();
    case WindowOp::Fullscreen:
      return window.set_fullscreen(true);
  }
  return {};
}

}  // namespace orvel::windows
