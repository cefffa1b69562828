// Media streams and permission requests of a window's webview.
#include "app_core.h"

namespace ov {
namespace {

PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::Geolocation;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) return PermissionKind::UserMedia;
  return PermissionKind::Other;
}

// Asks the policy, which the signal connection owns, and answers the request before returning. Any
// decision other than Allow denies.
gboolean on_permission_request(WebKitWebView* webview, WebKitPermissionRequest* request, gpointer data) {
  const auto& policy = *static_cast<PermissionPolicy*>(data);
  PermissionRequest asked;
  asked.kind = kind_of(request);
  // This is the address of the webview's page, so a request from an embedded frame is put to the
  // policy under it too. With no address yet, the field keeps its default.
  if (const char* uri = webkit_web_view_get_uri(webview)) asked.page_url = uri;
  if (policy(asked) == PermissionDecision::Allow)
    webkit_permission_request_allow(request);
  else
    webkit_permission_request_deny(request);
  return TRUE;  // decided here, whatever the answer
}

}  // namespace

// Only makes the stream interfaces available to pages. Capturing still raises a permission
// request, which the policy given to decide_permissions() answers.
Status Window::enable_media_streams() const {
  auto core = m_core;
  if (!core) return fail("no application");
  auto done = on_main_and_wait<bool>(core.get(), [core, label = m_label]() -> Result<bool> {
    WindowEntry* e = core->entry(label);
    if (!e) return fail("window `" + label + "` not found");
    if (WebKitSettings* settings = webkit_web_view_get_settings(e->webview)) {
      webkit_settings_set_enable_webrtc(settings, TRUE);
      webkit_settings_set_enable_media_stream(settings, TRUE);
    }
    return true;
  });
  if (!done) return fail(done.error());
  return {};
}

// A second call does not replace the first policy: handlers run in the order they were connected,
// and the first one's TRUE ends the emission.
Status Window::decide_permissions(PermissionPolicy policy) const {
  auto core = m_core;
  if (!core) return fail("no application");
  if (!policy) return fail("no permission policy");
  auto connected =
      on_main_and_wait<bool>(core.get(), [core, label = m_label, policy = std::move(policy)]() -> Result<bool> {
        WindowEntry* e = core->entry(label);
        if (!e) return fail("window `" + label + "` not found");
        // The handler gets its own heap copy of the policy, deleted by the closure notify once the
        // connection goes, for instance with the webview.
        g_signal_connect_data(
            e->webview, "permission-request", G_CALLBACK(on_permission_request), new PermissionPolicy(policy),
            [](gpointer data, GClosure*) { delete static_cast<PermissionPolicy*>(data); }, GConnectFlags(0));
        return true;
      });
  if (!connected) return fail(connected.error());
  return {};
}

}  // namespace ov
