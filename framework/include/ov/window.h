// Windows by label. A Window is a weak handle: operations on a window that is gone fail
// with an error text instead of touching freed objects.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "ov/result.h"

namespace ov {

class AppCore;

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

// Which frames of a document a window's own initialisation script runs in.
enum class ScriptFrames { All, TopOnly };

struct WindowSpec {
  std::string label;
  // An embedded file ("index.html") or an absolute address.
  std::string url;
  std::string title;
  double width = 800, height = 600;
  std::optional<double> min_width, min_height;
  bool resizable = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool centered = false;
  bool maximized = false;
  bool visible = true;
  std::optional<Rgba> background;
  // When false, drags and drops over the page stay with the page.
  bool drag_drop_handler = true;
  // Runs at document start, after the framework's own page scripts, in every frame or in
  // the top frame only.
  std::string init_script;
  ScriptFrames init_script_frames = ScriptFrames::All;
};

enum class WindowEventKind { Focused, Unfocused, CloseRequested, Destroyed, Resized, Moved };

struct WindowEvent {
  WindowEventKind kind;
};

// A page's request for a permission, as the webview's policy is asked about it.
enum class PermissionKind { Geolocation, UserMedia, Other };
struct PermissionRequest {
  PermissionKind kind = PermissionKind::Other;
  // The address of the webview's main document when the request came; none before any.
  std::optional<std::string> page_url;
};
enum class PermissionDecision { Allow, Deny };
using PermissionPolicy = std::function<PermissionDecision(const PermissionRequest&)>;

class Window {
 public:
  Window(std::shared_ptr<AppCore> core, std::string label) : m_core(std::move(core)), m_label(std::move(label)) {}

  const std::string& label() const { return m_label; }
  bool exists() const;

  // Called from the main thread these act at once and report the result; from any other
  // thread they are handed to the main loop in call order and fail only when the loop
  // did not take them.
  Status show() const;
  Status hide() const;
  Status set_focus() const;
  Status close() const;
  Status set_fullscreen(bool on) const;
  Status set_decorations(bool on) const;
  Status set_always_on_top(bool on) const;
  Status maximize() const;
  Status unmaximize() const;
  Status minimize() const;
  // Logical inner size, fractions rounded to the nearest whole unit.
  Status set_size(double width, double height) const;
  Status center() const;
  // Centres the window as it will be once it has the given inner size, for use right
  // after set_size: the resize itself completes later.
  Status center_for_size(double width, double height) const;

  // Queries; from another thread they wait for the main loop's answer.
  Result<std::string> current_url() const;
  Result<bool> is_visible() const;
  Result<bool> is_focused() const;
  Result<bool> is_maximized() const;
  Result<std::string> title() const;

  // Removes the website data (cookies, storage, caches) of the sites for which
  // `matches` holds, given each site's name as the engine keeps it (a registrable domain
  // such as "example.com"), then runs `then` on the main thread. Other sites' data stays.
  Status clear_site_data(std::function<bool(std::string_view site)> matches, std::function<void()> then = {}) const;
  Status navigate(const std::string& url) const;

  // Evaluates `body` as the body of an async function in the page's top frame and waits
  // for its value, carried back as JSON. Not for use on the main thread.
  // Gives up after `timeout`: a page replaced meanwhile (another site's page, in another
  // web process) never answers.
  Result<nlohmann::json> evaluate(const std::string& body,
                                  std::chrono::milliseconds timeout = std::chrono::seconds(60)) const;

  // Turns on WebRTC and media streams (camera and microphone) in the window's webview.
  Status enable_media_streams() const;
  // Every permission request of the webview's pages (location, camera and microphone,
  // notifications and the rest) is decided by `policy`, on the main thread; none reaches
  // the engine's own handling. The policy lives as long as the webview.
  Status decide_permissions(PermissionPolicy policy) const;

  // Registers a listener for the window's events; it runs on the main thread.
  Status on_event(std::function<void(const WindowEvent&)> listener) const;

 private:
  std::shared_ptr<AppCore> m_core;
  std::string m_label;
};

}  // namespace ov
