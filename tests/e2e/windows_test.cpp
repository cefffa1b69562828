// The window commands on real windows under Xvfb and openbox: a panel window opened on
// a page of the platform's host, each operation read back from the X server (xprop,
// xwininfo), the label and address rules as the page sees them.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "harness.h"
#include "orvel/build_settings.h"
#include "orvel/test_support/eventually.h"
#include "platform_pages.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using orvel::test_support::eventually;

const std::string kAppHost = orvel::settings::kAppHost;

// The X window with this title; empty when there is none (or when the search met a
// window that went away under it, as the splash does, so callers wait for an id).
std::string window_id(const std::string& title) {
  std::istringstream ids(e2e::run_capture({"xdotool", "search", "--name", "^" + title + "$"}));
  std::string id;
  std::getline(ids, id);
  return id;
}

// What xwininfo reports of a window: the client's size and place, and its map state.
struct Geometry {
  int x = -1, y = -1, width = -1, height = -1;
  std::string map_state;
};

Geometry geometry(const std::string& id) {
  if (id.empty()) return {};  // xwininfo would wait for a click
  const std::string info = e2e::run_capture({"xwininfo", "-id", id});
  Geometry g;
  std::smatch m;
  auto number = [&](const char* label) {
    return std::regex_search(info, m, std::regex(std::string(label) + R"(:\s+(-?\d+))")) ? std::stoi(m[1]) : -1;
  };
  g.x = number("Absolute upper-left X");
  g.y = number("Absolute upper-left Y");
  g.width = number("Width");
  g.height = number("Height");
  if (std::regex_search(info, m, std::regex(R"(Map State:\s+(\w+))"))) g.map_state = m[1];
  return g;
}

std::string wm_state(const std::string& id) {
  return id.empty() ? "" : e2e::run_capture({"xprop", "-id", id, "_NET_WM_STATE"});
}

// Left, right, top and bottom of the frame the window manager put around the window.
std::vector<int> frame_extents(const std::string& id) {
  if (id.empty()) return {};
  const std::string text = e2e::run_capture({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
  std::vector<int> out;
  std::regex num(R"(\d+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), num); it != std::sregex_iterator(); ++it)
    out.push_back(std::stoi(it->str()));
  return out;
}

struct PanelFixture {
  e2e::PlatformPages pages{{kAppHost}};
  std::unique_ptr<e2e::App> app;

  PanelFixture() {
    pages.put(kAppHost, "/panel.html", "<!doctype html><meta charset=utf-8><title>panel</title><body>panel</body>");
    app = std::make_unique<e2e::App>(e2e::Launch{.env = pages.env()});
  }

  // A page call from the window `label`: {"ok": value} or {"err": text}.
  json call(const std::string& command, const json& args, const std::string& label = "main") {
    try {
      return app->eval("return await window.__OV_API__.invoke(" + json(command).dump() + ", " + args.dump() +
                           ").then((v) => ({ok: v}), (e) => ({err: e}));",
                       label);
    } catch (const std::runtime_error& e) {
      throw std::runtime_error(command + " " + args.dump() + " in " + label + ": " + e.what());
    }
  }

  bool loaded(const std::string& label) {
    return app->wait_true(
        "return location.host === " + json(kAppHost).dump() + " && document.readyState === 'complete';", 15s, label);
  }
};

TEST(Windows, OperationsOnAPanelWindow) {
  PanelFixture f;
  ASSERT_TRUE(f.pages.ready());
  const std::string label = "orvel-battle-ops";
  ASSERT_EQ(f.call("orvel_open_window", {{"url", "https://" + kAppHost + "/panel.html"},
                                         {"label", label},
                                         {"title", "ops-probe"},
                                         {"width", 700},
                                         {"height", 500}}),
            (json{{"ok", nullptr}}));
  ASSERT_TRUE(f.loaded(label));
  std::string id;
  ASSERT_TRUE(eventually([&] { return !(id = window_id("ops-probe")).empty(); }));
  ASSERT_TRUE(eventually([&] { return geometry(id).width == 700 && geometry(id).height == 500; }))
      << geometry(id).width << "x" << geometry(id).height;

  auto ctl = [&](json args) { return f.call("orvel_window_ctl", args, label); };
  const json ok = {{"ok", nullptr}};

  // "size": the requested size, held to its bounds and rounded, and centred on the
  // screen's work area for that size (the frame's outer edges included).
  struct SizeCase {
    json args;
    int width, height;
  };
  const SizeCase sizes[] = {
      {{{"op", "size"}}, 1280, 800},
      {{{"op", "size"}, {"width", 100}, {"height", 100}}, 320, 240},
      {{{"op", "size"}, {"width", 1000.5}, {"height", 600.4}}, 1001, 600},
      {{{"op", "size"}, {"width", nullptr}, {"height", 900}}, 1280, 900},
  };
  for (const auto& c : sizes) {
    ASSERT_EQ(ctl(c.args), ok) << c.args.dump();
    ASSERT_TRUE(eventually([&] {
      auto g = geometry(id);
      auto frame = frame_extents(id);
      if (g.width != c.width || g.height != c.height || frame.size() != 4) return false;
      const int outer_w = g.width + frame[0] + frame[1], outer_h = g.height + frame[2] + frame[3];
      const int left = g.x - frame[0], top = g.y - frame[2];
      return std::abs(left - (1920 - outer_w) / 2) <= frame[0] + 1 &&
             std::abs(top - (1080 - outer_h) / 2) <= frame[2] + 1;
    })) << c.args.dump()
        << ": " << geometry(id).width << "x" << geometry(id).height << " at " << geometry(id).x << ","
        << geometry(id).y;
  }

  // Each state operation, read back from the window manager's state of the window.
  struct StateCase {
    std::string op;
    std::function<bool()> holds;
  };
  const StateCase states[] = {
      {"ontop", [&] { return wm_state(id).find("_NET_WM_STATE_ABOVE") != std::string::npos; }},
      {"notontop", [&] { return wm_state(id).find("_NET_WM_STATE_ABOVE") == std::string::npos; }},
      {"frameless",
       [&] {
         return frame_extents(id) == std::vector<int>{0, 0, 0, 0};
       }},
      {"framed",
       [&] {
         auto e = frame_extents(id);
         return e.size() == 4 && e[2] > 0;
       }},
      {"maximize", [&] { return wm_state(id).find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos; }},
      {"size", [&] { return wm_state(id).find("MAXIMIZED") == std::string::npos && geometry(id).width == 1280; }},
      {"fullscreen", [&] { return wm_state(id).find("_NET_WM_STATE_FULLSCREEN") != std::string::npos; }},
      {"size", [&] { return wm_state(id).find("FULLSCREEN") == std::string::npos && geometry(id).height == 800; }},
      {"minimize", [&] { return geometry(id).map_state == "IsUnMapped"; }},
      {"front",
       [&] {
         return geometry(id).map_state == "IsViewable" && e2e::run_capture({"xdotool", "getactivewindow"}) == id;
       }},
  };
  for (const auto& s : states) {
    // `width` counts for "size" only.
    ASSERT_EQ(ctl(s.op == "size" ? json{{"op", s.op}} : json{{"op", s.op}, {"width", 9}}), ok) << s.op;
    EXPECT_TRUE(eventually(s.holds)) << s.op << ": " << wm_state(id) << " " << geometry(id).width << "x"
                                     << geometry(id).height << " " << geometry(id).map_state;
  }

  // Words outside the table, and a malformed size for any operation, touch nothing.
  for (const char* word : {"Size", " size", "hide", "restore", "unmaximize", ""})
    EXPECT_EQ(ctl({{"op", word}}), (json{{"err", "orvel_window_ctl: unknown op"}})) << word;
  json bad = ctl({{"op", "close"}, {"width", "wide"}});
  ASSERT_TRUE(bad.contains("err")) << bad.dump();
  EXPECT_TRUE(bad["err"].get<std::string>().starts_with("invalid args `width` for command `orvel_window_ctl`"));
  EXPECT_EQ(ctl({{"height", 3}}), (json{{"err", "command orvel_window_ctl missing required key op"}}));
  EXPECT_EQ(geometry(id).map_state, "IsViewable");

  // "close" closes it: the X window goes (the page goes with it before its reply can
  // be read), and the label is free again.
  f.app->eval("setTimeout(() => window.__OV_API__.invoke('orvel_window_ctl', {op: 'close'}), 50); return null;", label);
  EXPECT_TRUE(eventually([&] { return geometry(id).map_state.empty(); })) << "the X window is gone";
  EXPECT_EQ(f.call("orvel_open_window", {{"url", "https://" + kAppHost + "/panel.html"}, {"label", label}}), ok);
  EXPECT_TRUE(f.loaded(label));
}

size_t windows_titled(const std::string& title) {
  std::istringstream ids(e2e::run_capture({"xdotool", "search", "--name", "^" + title + "$"}));
  size_t n = 0;
  for (std::string id; std::getline(ids, id);) n += id.empty() ? 0 : 1;
  return n;
}

TEST(Windows, PanelWindowsOnThePlatformsHost) {
  PanelFixture f;
  ASSERT_TRUE(f.pages.ready());
  f.pages.put(kAppHost, "/framed.html",
              "<!doctype html><title>framed</title><iframe id=f src=\"/panel.html\"></iframe>");
  const std::string page = "https://" + kAppHost + "/panel.html";
  const json ok = {{"ok", nullptr}};

  // Refused addresses, in the order the checks run.
  const std::pair<json, std::string> refused[] = {
      {{{"url", "http://" + kAppHost + "/panel.html"}}, "orvel_open_window: foreign host refused"},
      {{{"url", "https://other.example/"}}, "orvel_open_window: foreign host refused"},
      {{{"url", "https://" + kAppHost + "./panel.html"}}, "orvel_open_window: foreign host refused"},
      {{{"url", "https://" + kAppHost + "@other.example/"}}, "orvel_open_window: foreign host refused"},
      {{{"url", "https://" + kAppHost + "\\@other.example/"}}, "orvel_open_window: bad address"},
      {{{"url", "not an address"}}, "orvel_open_window: bad address"},
  };
  for (const auto& [args, error] : refused)
    EXPECT_EQ(f.call("orvel_open_window", args), (json{{"err", error}})) << args;
  EXPECT_EQ(f.call("orvel_open_window", {{"url", 5}})["err"].get<std::string>().substr(0, 14), "invalid args `");

  // Two calls with one label at once open one window; the page gets the normalised
  // address that was checked, and the build's own start address in its first script.
  std::string upper_host = kAppHost;
  for (char& c : upper_host) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  json both =
      f.app->eval("const open = () => window.__OV_API__.invoke('orvel_open_window', {url: " +
                  json("https://" + upper_host + ":443/framed.html").dump() +
                  ", label: 'orvel-battle-two!', title: 'two-probe'}).then((v) => ({ok: v}), (e) => ({err: e}));"
                  "return await Promise.all([open(), open()]);");
  EXPECT_EQ(both, (json{ok, ok}));
  const std::string two = "orvel-battle-two";
  ASSERT_TRUE(f.loaded(two));
  EXPECT_EQ(f.app->address(two), "https://" + kAppHost + "/framed.html");
  EXPECT_TRUE(eventually([&] { return windows_titled("two-probe") == 1; }));
  EXPECT_EQ(f.app->eval("return window.__OV_PANEL_URL;", two), BUILTIN_START_URL);
  EXPECT_EQ(f.app->eval("return [window.__ORVEL_DESKTOP__, window.__OV_SCOPE_GUARD__];", two), (json{true, true}));
  // The page scripts run in the top frame only.
  EXPECT_TRUE(
      f.app->wait_true("const w = document.getElementById('f').contentWindow;"
                       "return w.document.readyState === 'complete' && w.document.body.textContent === 'panel';",
                       10s, two));
  EXPECT_EQ(f.app->eval("const w = document.getElementById('f').contentWindow;"
                        "return [w.__OV_SCOPE_GUARD__ === undefined, w.__ORVEL_DESKTOP__ === undefined, "
                        "typeof w.__OV_API__];",
                        two),
            (json{true, true, "object"}));

  // The same label again brings that window to the front: nothing is loaded or renamed.
  EXPECT_EQ(f.call("orvel_open_window", {{"url", page}, {"label", two}, {"title", "renamed"}}), ok);
  EXPECT_EQ(f.app->address(two), "https://" + kAppHost + "/framed.html");
  EXPECT_EQ(windows_titled("renamed"), 0u);
  // "main" is such a label too: it is shown and focused and keeps its page.
  EXPECT_EQ(f.call("orvel_open_window", {{"url", page}, {"label", "main"}}), ok);
  EXPECT_TRUE(f.app->wait_true("return document.visibilityState === 'visible';", 5s));
  EXPECT_EQ(f.app->eval("return location.protocol;"), "ov:");

  // No label: "orvel-game", whose pages the access table admits to no command; no title:
  // the product name in Persian script; an empty title stays empty.
  EXPECT_EQ(f.call("orvel_open_window", {{"url", page}, {"width", 100}, {"height", 9000}}), ok);
  ASSERT_TRUE(f.loaded("orvel-game"));
  std::string game;
  ASSERT_TRUE(eventually([&] { return !(game = window_id("\u0627\u0648\u0631\u0648\u0644")).empty(); }));
  EXPECT_EQ(windows_titled("\u0627\u0648\u0631\u0648\u0644"), 1u);
  EXPECT_TRUE(eventually([&] { return geometry(game).width == 480 && geometry(game).height > 360; }));
  EXPECT_EQ(f.call("tts_available", json::object(), "orvel-game"),
            (json{{"err", "Command tts_available not allowed by ACL"}}));
  EXPECT_EQ(f.call("orvel_open_window", {{"url", page}, {"label", "private-empty"}, {"title", ""}}), ok);
  ASSERT_TRUE(f.loaded("private-empty"));
  EXPECT_EQ(f.app->eval("return document.title;", "private-empty"), "panel");
}

// The scope guard in a panel window: the launcher's entry page sends the window back to
// the build's start address, replacing the history entry.
TEST(Windows, PanelWindowHeldToItsPanel) {
  PanelFixture f;
  ASSERT_TRUE(f.pages.ready());
  f.pages.put(kAppHost, "/index.html", "<!doctype html><title>launcher</title>launcher");
  const std::string label = "orvel-battle-home";
  ASSERT_EQ(f.call("orvel_open_window", {{"url", "https://" + kAppHost + "/"}, {"label", label}}),
            (json{{"ok", nullptr}}));
  EXPECT_TRUE(eventually([&] { return f.app->address(label) == BUILTIN_START_URL; }, 15s)) << f.app->address(label);
  EXPECT_TRUE(f.app->wait_true("return document.readyState === 'complete';", 10s, label));
  EXPECT_EQ(f.app->eval("return history.length;", label), 1);
  bool launcher_seen = false;
  for (const auto& r : f.pages.requests()) launcher_seen = launcher_seen || r["path"] == "/";
  EXPECT_TRUE(launcher_seen);
}

// The main webview's permission rule: location, camera and microphone for https pages
// of the platform's host only, with WebKit's mock devices standing in for a camera;
// every other request, and every request of another page, is denied.
TEST(Windows, MainWebviewPermissions) {
  e2e::PlatformPages pages({kAppHost});
  ASSERT_TRUE(pages.ready());
  pages.put(kAppHost, "/media.html", "<!doctype html><title>media</title>media");
  auto env = pages.env();
  env["OV_E2E_MOCK_CAPTURE"] = "1";
  e2e::App app(e2e::Launch{.env = env});
  const std::string probe = R"JS(
    const media = !navigator.mediaDevices ? 'no interface' :
      await navigator.mediaDevices.getUserMedia({video: true, audio: true}).then((s) => {
        const kinds = s.getTracks().map((t) => t.kind).sort().join('+');
        s.getTracks().forEach((t) => t.stop());
        return kinds;
      }, (e) => e.name);
    const location = await new Promise((resolve) => navigator.geolocation.getCurrentPosition(
      () => resolve('allowed'), (e) => resolve(e.code === e.PERMISSION_DENIED ? 'denied' : 'allowed'),
      {timeout: 3000, maximumAge: 0}));
    const notification = typeof Notification === 'undefined' ? 'no interface' : await Notification.requestPermission();
    return {media, location, notification};)JS";
  auto go = [&](const std::string& address) {
    app.eval("location.href = " + json(address).dump() + "; return null;");
    return app.wait_true("return location.href === " + json(address).dump() + " && document.readyState === 'complete';",
                         15s);
  };

  EXPECT_EQ(app.eval(probe), (json{{"media", "NotAllowedError"}, {"location", "denied"}, {"notification", "denied"}}))
      << "the embedded front end";
  ASSERT_TRUE(go("https://" + kAppHost + "/media.html"));
  EXPECT_EQ(app.eval(probe), (json{{"media", "audio+video"}, {"location", "allowed"}, {"notification", "denied"}}));
  ASSERT_TRUE(go("http://" + kAppHost + "/media.html"));
  json insecure = app.eval(probe);
  EXPECT_NE(insecure["media"], "audio+video") << insecure;
  EXPECT_EQ(insecure["location"], "denied") << insecure;
}

}  // namespace
