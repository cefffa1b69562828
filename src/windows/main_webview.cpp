#include "windows/main_webview.h"

#include "orvel/base/address.h"

namespace orvel::windows {

std::optional<std::string> permission_host(std::string_view start_url) {
  auto start = base::parse_address(start_url);
  if (!start || start->host.empty()) return std::nullopt;
  return start->host;
}

ov::PermissionDecision decide_permission(const std::optional<std::string>& host, const ov::PermissionRequest& request) {
  using ov::PermissionDecision;
  if (!host || !request.page_url) return PermissionDecision::Deny;
  auto page = base::parse_address(*request.page_url);
  // Only secure pages: the engine refuses these interfaces to plain http pages anyway.
  if (!page || page->scheme != "https" || page->host.empty() || page->host != *host) return PermissionDecision::Deny;
  switch (request.kind) {
    case ov::PermissionKind::Geolocation:
    case ov::PermissionKind::UserMedia:
      return PermissionDecision::Allow;
    case ov::PermissionKind::Other:
      break;
  }
  return PermissionDecision::Deny;
}

void setup_main_webview(const ov::Window& main, std::string_view start_url) {
  // Both fail only for a window that is gone, which needs neither.
  ov::ignore(main.enable_media_streams(), "only a window that is gone");
  if (!start_url.starts_with("http")) return;
  auto policy = [host = permission_host(start_url)](const ov::PermissionRequest& request) {
    return decide_permission(host, request);
  };
  ov::ignore(main.decide_permissions(std::move(policy)), "only a window that is gone");
}

}  // namespace orvel::windows
