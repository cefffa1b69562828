// What the application is built from: identity, embedded files, the access check and
// the window icon. Made once at start and read-only afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ov {

// Where the calling page lives: the framework's embedded-file origin, or a remote address.
struct PageOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::string url;  // the page's address (for a remote page at least its origin)
};

struct AccessRequest {
  std::string_view key;  // "pty_spawn" or "plugin:window|is_decorated"
  std::string_view window_label;
  std::string_view webview_label;
  const PageOrigin& origin;
};

struct AppContext {
  std::string product_name;
  std::string version;
  std::string identifier;
  // Plain bytes of an embedded file by exact key ("/index.html"), or nothing.
  std::function<std::optional<std::string>(std::string_view key)> asset;
  // True when the access table admits the call.
  std::function<bool(const AccessRequest&)> admits;
  // Event names that only the application sends; a page may listen to them, and its
  // call to send one is refused as the access check refuses a call.
  std::vector<std::string> shell_events;
  // Default window icon: 32 x 32 RGBA, rows from the top.
  std::span<const uint8_t> window_icon_rgba;
  int window_icon_size = 0;
};

}  // namespace ov
