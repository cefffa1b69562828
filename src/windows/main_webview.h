// The main window's webview, the one the shell adjusts beyond the framework's defaults:
// WebRTC and media streams, and the rule that decides its pages' permission requests.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ov/window.h"

namespace orvel::windows {

// The host whose pages may use location, camera and microphone: that of the start
// address, when it begins with "http"; none when it does not parse or has no host.
std::optional<std::string> permission_host(std::string_view start_url);

// Location and camera or microphone requests of an https page on `host` are allowed;
// every other request is denied, as is every request while there is no host.
ov::PermissionDecision decide_permission(const std::optional<std::string>& host, const ov::PermissionRequest& request);

// Turns on media streams in the main window's webview and, for a start address that
// begins with "http", hands its permission requests to `decide_permission`. A hook the
// window does not take is dropped.
void setup_main_webview(const ov::Window& main, std::string_view start_url);

}  // namespace orvel::windows
