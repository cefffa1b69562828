// Events from any thread to the listening pages. Delivery is awaited: the page's handler
// may return a promise, and `delivered` runs once every webview has settled.
#include "app_core.h"

namespace ov {
namespace {

struct Delivery {
  int pending = 0;
  std::function<void()> delivered;
  void done() {
    if (--pending == 0 && delivered) delivered();
  }
};

struct PendingCall {
  std::shared_ptr<Delivery> delivery;
};

void on_call_done(GObject* source, GAsyncResult* res, gpointer data) {
  auto* pending = static_cast<PendingCall*>(data);
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, &error);
  if (value) g_object_unref(value);
  if (error) {
    if (g_getenv("OV_DEBUG_EVENTS")) g_printerr("event delivery: %s\n", error->message);
    g_error_free(error);  // a page that went away counts as delivered
  }
  pending->delivery->done();
  delete pending;
}

}  // namespace

void AppCore::emit(const std::string* only_label, std::string name, nlohmann::json payload,
                   std::function<void()> delivered) {
  std::optional<std::string> label;
  if (only_label) label = *only_label;
  auto self = shared_from_this();
  auto run = [self, label, name = std::move(name), payload = std::move(payload),
              delivered = std::move(delivered)]() mutable {
    auto delivery = std::make_shared<Delivery>();
    delivery->delivered = std::move(delivered);
    delivery->pending = 1;  // held until every call has started
    std::string text;
    for (WindowEntry* e : self->entries()) {
      if (label && e->label != *label) continue;
      auto [first, last] = e->page_listeners.equal_range(name);
      if (first == last) continue;
      if (text.empty()) {
        nlohmann::json event = {{"event", name}, {"id", 0}, {"payload", payload}};
        text = event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
      }
      // Only numbers, texts and dictionaries cross as arguments: the ids go as a text.
      std::string ids;
      for (auto it = first; it != last; ++it) ids += (ids.empty() ? "" : ",") + std::to_string(it->second);
      GVariantBuilder args;
      g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
      g_variant_builder_add(&args, "{sv}", "ids", g_variant_new_string(ids.c_str()));
      g_variant_builder_add(&args, "{sv}", "text", g_variant_new_string(text.c_str()));
      static const char body[] = "return window.__OV_IPC__.__dispatch(ids, text);";
      ++delivery->pending;
      webkit_web_view_call_async_javascript_function(e->webview, body, -1, g_variant_builder_end(&args), nullptr,
                                                     nullptr, nullptr, on_call_done, new PendingCall{delivery});
    }
    delivery->done();
  };
  if (AppHandle::on_main_thread()) run();
  else post(std::move(run));
}

}  // namespace ov
