// Events from any thread to the listening pages. Delivery is awaited: the page's handler
// may return a promise, and `delivered` runs once every webview has settled.
//
// Events raised in one turn of the main loop travel to each webview together, in order,
// a few dozen to a script call, so a fast producer (a terminal's output) pays the call's
// fixed cost once per batch instead of once per event. An event's text is written once,
// on the emitting thread, and copied once more into its batch, which the engine then
// takes without a further copy.
#include "app_core.h"
#include "orvel/base/glib_owners.h"
#include "orvel/base/log.h"

namespace ov {
namespace {

struct Batch {
  std::vector<std::shared_ptr<EventDelivery>> deliveries;
};

void on_batch_done(GObject* source, GAsyncResult* res, gpointer data) {
  auto* batch = static_cast<Batch*>(data);
  orvel::base::GErrorSlot error;
  const orvel::base::GObjectPtr<JSCValue> value(
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), res, error.out()));
  // A page that went away counts as delivered.
  if (error && g_getenv("OV_DEBUG_EVENTS")) orvel::base::log("event delivery", error.message_or(""));
  for (auto& d : batch->deliveries) d->done();
  delete batch;
}

// A batch holds at most this many events or bytes: a receiver that settles each call as
// its handlers finish then reports progress in steps, so a producer waiting on delivery
// can go on before the whole backlog is through.
constexpr size_t kBatchEvents = 32;
constexpr size_t kBatchBytes = 256 * 1024;

// The batch's text as a script argument. The text is valid UTF-8 by construction (JSON
// written by nlohmann or by a producer that promises it), so the string is handed over
// as it is, with its terminating NUL, instead of being checked and copied again.
GVariant* string_argument(std::string text) {
  auto* owned = new std::string(std::move(text));
  const orvel::base::GBytesPtr bytes(g_bytes_new_with_free_func(
      owned->c_str(), owned->size() + 1, [](gpointer p) { delete static_cast<std::string*>(p); }, owned));
  return g_variant_new_from_bytes(G_VARIANT_TYPE_STRING, bytes.get(), TRUE);
}

void send_batch(WebKitWebView* webview, std::string text, Batch* batch) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&builder, "{sv}", "batch", string_argument(std::move(text)));
  // Held by us for the call and released after it: the engine takes its own reference
  // but never sinks a floating one, so handed over floating, every batch's text (all of
  // a terminal's output) would stay in memory for good.
  const orvel::base::GVariantPtr args(g_variant_ref_sink(g_variant_builder_end(&builder)));
  static const char body[] = "return window.__OV_IPC__.__dispatch(batch);";
  webkit_web_view_call_async_javascript_function(webview, body, -1, args.get(), nullptr, nullptr, nullptr,
                                                 on_batch_done, batch);
}

// [[ids, event], ...] for events [first, last) of one webview.
std::string batch_text(const std::vector<PendingEvent*>& events, size_t first, size_t last) {
  size_t size = 2;
  for (size_t i = first; i < last; ++i) size += events[i]->size() + 1;
  std::string text;
  text.reserve(size);
  text += '[';
  for (size_t i = first; i < last; ++i) {
    if (i > first) text += ',';
    text += '[';
    text += events[i]->ids;
    text += ',';
    text += *events[i]->event;
    text += ']';
  }
  text += ']';
  return text;
}

}  // namespace

void AppCore::flush_events() {
  m_flush_scheduled = false;
  auto pending = std::move(m_pending_events);
  m_pending_events.clear();
  // Per webview, in the order of the events.
  std::map<uint64_t, std::vector<PendingEvent*>> per_view;
  for (auto& ev : pending) per_view[ev.window_id].push_back(&ev);
  std::map<uint64_t, WindowEntry*> views;
  for (WindowEntry* e : entries()) views[e->id] = e;
  for (auto& [window_id, events] : per_view) {
    auto found = views.find(window_id);
    WindowEntry* target = found == views.end() ? nullptr : found->second;
    if (!target) {
      for (PendingEvent* ev : events) ev->delivery->done();
      continue;
    }
    size_t first = 0;
    while (first < events.size()) {
      auto* batch = new Batch();
      size_t last = first;
      size_t bytes = 0;
      while (last < events.size() && batch->deliveries.size() < kBatchEvents &&
             (last == first || bytes + events[last]->size() <= kBatchBytes)) {
        bytes += events[last]->size();
        batch->deliveries.push_back(events[last]->delivery);
        ++last;
      }
      send_batch(target->webview, batch_text(events, first, last), batch);
      first = last;
    }
  }
}

void AppCore::emit(const std::string* only_label, std::string name, nlohmann::json payload,
                   std::function<void()> delivered) {
  emit_json(only_label, std::move(name), payload.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
            std::move(delivered));
}

void AppCore::emit_json(const std::string* only_label, std::string name, std::string payload_json,
                        std::function<void()> delivered) {
  // Written on the caller's thread, so a producer's own thread pays for it rather than
  // the main loop: {"event":…,"payload":…}, keys in byte order.
  std::string quoted_name = nlohmann::json(name).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string event_text;
  event_text.reserve(quoted_name.size() + payload_json.size() + 22);
  event_text += "{\"event\":";
  event_text += quoted_name;
  event_text += ",\"payload\":";
  event_text += payload_json;
  event_text += '}';
  payload_json = std::string();
  emit_text(only_label, std::move(name), std::move(event_text), std::move(delivered));
}

void AppCore::emit_text(const std::string* only_label, std::string name, std::string event_text,
                        std::function<void()> delivered) {
  std::optional<std::string> label;
  if (only_label) label = *only_label;
  auto shared_text = std::make_shared<const std::string>(std::move(event_text));
  auto self = shared_from_this();
  auto run = [self, label, name = std::move(name), event_text = std::move(shared_text),
              delivered = std::move(delivered)]() mutable {
    auto delivery = std::make_shared<EventDelivery>();
    delivery->delivered = std::move(delivered);
    delivery->pending = 1;  // held until every webview has its copy
    for (WindowEntry* e : self->entries()) {
      if (label && e->label != *label) continue;
      auto [first, last] = e->page_listeners.equal_range(name);
      if (first == last) continue;
      std::string ids = "[";
      for (auto it = first; it != last; ++it) {
        if (ids.size() > 1) ids += ',';
        ids += std::to_string(it->second);
      }
      ids += ']';
      ++delivery->pending;
      self->m_pending_events.push_back(PendingEvent{e->id, std::move(ids), event_text, delivery});
    }
    if (!self->m_pending_events.empty() && !self->m_flush_scheduled) {
      self->m_flush_scheduled = true;
      // After the rest of this turn's queued work, so the turn's events go together.
      g_idle_add_full(
          G_PRIORITY_DEFAULT,
          [](gpointer data) -> gboolean {
            static_cast<AppCore*>(data)->flush_events();
            return G_SOURCE_REMOVE;
          },
          self.get(), nullptr);
    }
    delivery->done();
  };
  if (AppHandle::on_main_thread())
    run();
  else
    post(std::move(run));
}

}  // namespace ov
