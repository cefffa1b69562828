// Evaluating a script in a window's page and waiting for its value.
#include <future>

#include "app_core.h"
#include "orvel/base/glib_owners.h"
#include "orvel/base/json_reader.h"

namespace ov {

Result<nlohmann::json> Window::evaluate(const std::string& body, std::chrono::milliseconds timeout) const {
  if (AppHandle::on_main_thread()) return fail("evaluate waits for the page; call it from another thread");
  auto promise = std::make_shared<std::promise<Result<nlohmann::json>>>();
  auto future = promise->get_future();
  auto core = m_core;
  std::string label = m_label;
  std::string wrapped =
      "return (async () => {" + body + "\n})().then((v) => JSON.stringify(v === undefined ? null : v));";
  if (!core->post([core, label, wrapped, promise] {
        WindowEntry* e = core->entry(label);
        if (!e) {
          promise->set_value(fail("window `" + label + "` not found"));
          return;
        }
        auto* holder = new std::shared_ptr<std::promise<Result<nlohmann::json>>>(promise);
        webkit_web_view_call_async_javascript_function(
            e->webview, wrapped.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
            [](GObject* source, GAsyncResult* res, gpointer data) {
              auto* p = static_cast<std::shared_ptr<std::promise<Result<nlohmann::json>>>*>(data);
              orvel::base::GErrorSlot error;
              const orvel::base::GObjectPtr<JSCValue> value(
                  webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, error.out()));
              if (!value) {
                (*p)->set_value(fail(error.message_or("script failed")));
              } else {
                const orvel::base::GText text(jsc_value_to_string(value.get()));
                auto parsed = orvel::base::read_json(text ? text.get() : "null");
                if (parsed)
                  (*p)->set_value(std::move(*parsed));
                else if (parsed.error() == orvel::base::JsonReadError::TooDeep)
                  (*p)->set_value(fail("the script's value nests too deep"));
                else
                  (*p)->set_value(fail("the script's value is not JSON"));
              }
              delete p;
            },
            holder);
      }))
    return fail("the event loop did not take the request");
  if (future.wait_for(timeout) != std::future_status::ready) return fail("the page did not answer");
  return future.get();
}

}  // namespace ov
