// The framework in a real WebKit window (run under Xvfb): page calls over the private
// scheme, the access check per calling frame, replies from other threads, raw payloads,
// awaited event delivery and the embedded-file fallbacks. One page runs every probe and
// reports its findings; GTK starts once per process, so this is one run of the loop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

#include "ov/application.h"
#include "ov/args.h"
#include "ov/runtime.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

const char kIndex[] = R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body>
<script>
(async () => {
  const api = window.__OV_API__;
  const out = {};
  const settle = (p) => p.then((v) => ({ ok: true, v }), (e) => ({ ok: false, e, type: typeof e }));
  out.echo = await settle(api.invoke("echo", { a: 1, s: "x\u00e9" }));
  out.fail = await settle(api.invoke("fail", {}));
  out.unknown = await settle(api.invoke("nope", {}));
  out.denied = await settle(api.invoke("denied", {}));
  out.task = await settle(api.invoke("task", { n: 7 }));
  out.bytes = await settle(api.invoke("bytes", new Uint8Array([1, 2, 3])));
  out.plugin = await settle(api.invoke("plugin:app|name", {}));
  out.noplugin = await settle(api.invoke("plugin:tray|new", {}));
  // Event delivery waits for the page's handler to settle.
  let got = null;
  const unlisten = await api.listen("tick", (e) => {
    got = e;
    return new Promise((r) => setTimeout(() => api.invoke("handled", {}).then(r, r), 150));
  });
  await api.invoke("emit_tick", {});
  while (!(await api.invoke("delivered", {}))) await new Promise((r) => setTimeout(r, 20));
  out.event = got;
  await unlisten();
  // Calls that end without their body answering.
  out.dropped = await settle(api.invoke("drop", {}));
  out.dropped_in_task = await settle(api.invoke("drop_in_task", {}));
  out.pool_failed = await settle(api.invoke("pool_job_fails", {}));
  // One turn's burst of events: which dispatch of the bridge brought each of them. The
  // handlers of one dispatch run in one go, before the microtask that closes the batch.
  const burst = [];
  let batch = 0;
  let open = false;
  const unburst = await api.listen("burst", (e) => {
    if (!open) {
      open = true;
      batch++;
      queueMicrotask(() => { open = false; });
    }
    burst.push([e.payload.i, e.payload.text.length, batch]);
  });
  await api.invoke("emit_burst", {});
  while (!(await api.invoke("burst_delivered", {}))) await new Promise((r) => setTimeout(r, 20));
  out.burst = burst;
  await unburst();
  // A frame of another origin (an opaque one) cannot call.
  out.frame = await new Promise((resolve) => {
    window.addEventListener("message", (m) => resolve(m.data), { once: true });
    const f = document.createElement("iframe");
    f.setAttribute("sandbox", "allow-scripts");
    f.srcdoc = "<script>window.__OV_IPC__.invoke('echo', {}).then(v => parent.postMessage({ok: true, v}, '*'), e => parent.postMessage({ok: false, e}, '*'));<\/script>";
    document.body.appendChild(f);
  });
  // Unknown paths under the local origin show the front end.
  out.fallback = await fetch("ov://localhost/no/such/page").then((r) => r.text()).then((t) => t.includes("__OV_API__"), () => "fetch failed");
  out.css = await fetch("ov://localhost/style.css").then((r) => r.headers.get("content-type"), () => "fetch failed");
  localStorage.setItem("probe", "kept");
  out.storage = localStorage.getItem("probe");
  out.hidden = document.visibilityState;
  await api.invoke("done", out);
})();
</script></body></html>)HTML";

// The burst: 33 small events, one of 200 KiB, one of 300 KiB (past a batch's bytes on its
// own), then a small one.
constexpr int kBurstSmall = 33;
constexpr size_t kBurstBig = 200 * 1024;
constexpr size_t kBurstHuge = 300 * 1024;
std::vector<size_t> burst_sizes() {
  std::vector<size_t> sizes(kBurstSmall, 1);
  sizes.push_back(kBurstBig);
  sizes.push_back(kBurstHuge);
  sizes.push_back(1);
  return sizes;
}

struct Probe {
  json results;
  std::atomic<int> burst_delivered{0};
  std::atomic<long long> handled_at{0};
  std::atomic<long long> delivered_at{0};
  bool task_off_main = false;
  size_t bytes_seen = 0;
};
Probe g_probe;

long long now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

bool handler(ov::CommandCall& call) {
  const std::string& name = call.name();
  if (name == "echo") {
    call.resolve(*call.args());
  } else if (name == "fail") {
    call.reject("boom");
  } else if (name == "task") {
    auto owned = std::make_shared<ov::CommandCall>(std::move(call));
    ov::spawn_task([owned] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      g_probe.task_off_main = !ov::AppHandle::on_main_thread();
      owned->resolve(json{{"n", (*owned->args())["n"]}});
    });
  } else if (name == "bytes") {
    g_probe.bytes_seen = call.bytes().size();
    auto path = ov::args::text(call, "path");
    if (path)
      call.resolve(*path);
    else
      call.reject(path.error());
  } else if (name == "handled") {
    g_probe.handled_at = now_ms();
    call.resolve(nullptr);
  } else if (name == "delivered") {
    call.resolve(g_probe.delivered_at.load() > 0);
  } else if (name == "drop") {
    ov::CommandCall dropped = std::move(call);
  } else if (name == "drop_in_task") {
    auto owned = std::make_shared<ov::CommandCall>(std::move(call));
    ov::spawn_task([owned]() mutable { owned.reset(); });
  } else if (name == "pool_job_fails") {
    auto owned = std::make_shared<ov::CommandCall>(std::move(call));
    ov::spawn_blocking([owned] { owned->reply(ov::fail("the job failed")); });
  } else if (name == "emit_burst") {
    const auto sizes = burst_sizes();
    for (size_t i = 0; i < sizes.size(); ++i)
      call.app().emit("burst", json{{"i", i}, {"text", std::string(sizes[i], 'x')}}, [] { ++g_probe.burst_delivered; });
    call.resolve(nullptr);
  } else if (name == "burst_delivered") {
    call.resolve(g_probe.burst_delivered.load() == static_cast<int>(burst_sizes().size()));
  } else if (name == "emit_tick") {
    call.app().emit("tick", json{{"n", 1}}, [] { g_probe.delivered_at = now_ms(); });
    call.resolve(nullptr);
  } else if (name == "done") {
    g_probe.results = *call.args();
    call.resolve(nullptr);
    call.app().exit(0);
  } else {
    return false;
  }
  return true;
}

TEST(Framework, PageCallsEventsAndFilesInARealWindow) {
  ov::AppSetup app;
  app.context.product_name = "probe";
  app.context.version = "1.0.0";
  app.context.identifier = "io.orvel.desktop.framework-test";
  app.context.asset = [](std::string_view key) -> std::optional<std::string> {
    if (key == "/index.html") return std::string(kIndex);
    if (key == "/style.css") return std::string("body{}");
    return std::nullopt;
  };
  app.context.admits = [](const ov::AccessRequest& r) {
    return r.window_label == "main" && r.origin.kind == ov::PageOrigin::Kind::Local && r.key != "denied";
  };
  app.handler = handler;
  app.setup = [](ov::AppHandle h) -> ov::Status {
    ov::WindowSpec wanted;
    wanted.label = "main";
    wanted.url = "index.html";
    wanted.visible = false;  // the page must work while its window is hidden
    auto w = h.build_window(wanted);
    if (!w) return ov::fail(w.error());
    // A watchdog, so a broken page ends the run instead of hanging it.
    std::thread([h] {
      std::this_thread::sleep_for(std::chrono::seconds(20));
      h.exit(3);
    }).detach();
    return {};
  };
  auto code = ov::run_application(std::move(app));
  ASSERT_TRUE(code.has_value()) << code.error();
  ASSERT_EQ(*code, 0) << "the page did not finish its probes";
  const json& r = g_probe.results;
  SCOPED_TRACE(r.dump(2));
  EXPECT_EQ(r["echo"]["v"], (json{{"a", 1}, {"s", "x\u00e9"}}));
  EXPECT_EQ(r["fail"], (json{{"ok", false}, {"e", "boom"}, {"type", "string"}}));
  EXPECT_EQ(r["unknown"]["e"], "Command nope not found");
  EXPECT_EQ(r["denied"]["e"], "Command denied not allowed by ACL");
  EXPECT_EQ(r["task"]["v"], (json{{"n", 7}}));
  EXPECT_TRUE(g_probe.task_off_main);
  EXPECT_EQ(g_probe.bytes_seen, 3u);
  EXPECT_EQ(r["bytes"]["e"], "command bytes expected a value for key path but the IPC call used a bytes payload");
  EXPECT_EQ(r["plugin"]["v"], "probe");
  EXPECT_EQ(r["noplugin"]["e"], "plugin tray not found");
  EXPECT_EQ(r["event"]["event"], "tick");
  EXPECT_EQ(r["event"]["payload"], (json{{"n", 1}}));
  EXPECT_GT(g_probe.handled_at.load(), 0);
  EXPECT_GE(g_probe.delivered_at.load(), g_probe.handled_at.load()) << "delivery did not wait for the handler";
  // A responder dropped unanswered rejects its call, on the main thread or another.
  EXPECT_EQ(r["dropped"], (json{{"ok", false}, {"e", "the command was dropped without a reply"}, {"type", "string"}}));
  EXPECT_EQ(r["dropped_in_task"]["e"], "the command was dropped without a reply");
  EXPECT_EQ(r["pool_failed"], (json{{"ok", false}, {"e", "the job failed"}, {"type", "string"}}));
  // Every event of the burst arrives once, whole and in order. A batch closes at 32
  // events, or before an event that would take it past 256 KiB; an event past that size
  // travels alone.
  const auto sizes = burst_sizes();
  ASSERT_EQ(r["burst"].size(), sizes.size());
  for (size_t i = 0; i < sizes.size(); ++i) {
    const size_t batch = i < 32 ? 1 : i < 34 ? 2 : i == 34 ? 3 : 4;
    EXPECT_EQ(r["burst"][i], (json{i, sizes[i], batch})) << "event " << i;
  }
  EXPECT_EQ(r["frame"]["ok"], false);
  EXPECT_EQ(r["frame"]["e"], "Command echo not allowed by ACL");
  EXPECT_EQ(r["fallback"], true);
  EXPECT_EQ(r["css"], "text/css; charset=utf-8");
  EXPECT_EQ(r["storage"], "kept");
}

}  // namespace
