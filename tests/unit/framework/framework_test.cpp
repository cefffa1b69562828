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
  await new Promise((r) => setTimeout(r, 600));
  out.event = got;
  await unlisten();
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

struct Probe {
  json results;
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
  EXPECT_EQ(r["frame"]["ok"], false);
  EXPECT_EQ(r["frame"]["e"], "Command echo not allowed by ACL");
  EXPECT_EQ(r["fallback"], true);
  EXPECT_EQ(r["css"], "text/css; charset=utf-8");
  EXPECT_EQ(r["storage"], "kept");
}

}  // namespace
