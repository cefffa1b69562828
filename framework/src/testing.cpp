/*
 * Lets a test steer a running application: its network route, its capture devices and the scripts
 * of its pages. The functions that change something hand their work to the main thread and wait,
 * so the change is in place, or its failure known, when they return. Windows are looked up by
 * label inside that work, where the registry can be read. Reading the bridge's content type is the
 * exception and happens directly on the calling thread.
 */
#include "ov/testing.h"

#include "app_core.h"
#include "orvel/base/glib_owners.h"

namespace ov::testing {

Status route_web_traffic(const AppHandle& app, const std::string& proxy_url, const std::string& certificate_path,
                         const std::vector<std::string>& hosts) {
  AppCore* core = app.core();
  if (!core) return fail("no application");
  auto routed = on_main_and_wait<bool>(core, [core, proxy_url, certificate_path, hosts]() -> Result<bool> {
    orvel::base::GErrorSlot error;
    const orvel::base::GObjectPtr<GTlsCertificate> certificate(
        g_tls_certificate_new_from_file(certificate_path.c_str(), error.out()));
    // Checked before anything is changed, so an unreadable certificate leaves the exceptions and
    // the proxy as they were.
    if (!certificate) return fail(error.message_or("the certificate could not be read"));
    // The certificate is accepted for these hosts only, while the proxy set below applies to the
    // traffic of every host.
    for (const std::string& host : hosts)
      webkit_web_context_allow_tls_certificate_for_host(core->web_context(), certificate.get(), host.c_str());
    const orvel::base::GOwner<WebKitNetworkProxySettings, webkit_network_proxy_settings_free> proxy(
        webkit_network_proxy_settings_new(proxy_url.c_str(), nullptr));
    webkit_website_data_manager_set_network_proxy_settings(core->data_manager(), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
                                                           proxy.get());
    return true;
  });
  if (!routed) return fail(routed.error());
  return {};
}

Status use_mock_capture_devices(const AppHandle& app, const std::string& label) {
  AppCore* core = app.core();
  if (!core) return fail("no application");
  auto done = on_main_and_wait<bool>(core, [core, label]() -> Result<bool> {
    WindowEntry* e = core->entry(label);
    if (!e) return fail("window `" + label + "` not found");
    webkit_settings_set_enable_mock_capture_devices(webkit_web_view_get_settings(e->webview), TRUE);
    return true;
  });
  if (!done) return fail(done.error());
  return {};
}

// The script runs at document start, in the top frame only. A document that has already started is
// not touched, so the script shows its effect from the next load on.
Status add_page_script(const AppHandle& app, const std::string& label, const std::string& source) {
  AppCore* core = app.core();
  if (!core) return fail("no application");
  auto done = on_main_and_wait<bool>(core, [core, label, source]() -> Result<bool> {
    WindowEntry* e = core->entry(label);
    if (!e) return fail("window `" + label + "` not found");
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(e->webview), script);
    // The content manager holds its own reference, so ours is dropped here.
    webkit_user_script_unref(script);
    return true;
  });
  if (!done) return fail(done.error());
  return {};
}

std::string bridge_content_type(const AppHandle& app) {
  AppCore* core = app.core();
  return core ? core->bridge().content_type() : std::string();
}

}  // namespace ov::testing
