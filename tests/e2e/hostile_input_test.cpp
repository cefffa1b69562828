// Page input shaped to break the shell, sent to the real application: bodies the engine
// cannot hand over (Blob, File, FormData with a Blob), JSON nested past the reader's limit
// with and without a text long enough to be taken out and put back, event payloads as
// deep, lone surrogates, names with a NUL, and the shell's own events sent by a page.
// Every call is answered, the shell stays up, and the pages' own events still flow.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "harness.h"
#include "orvel/base/json_reader.h"
#include "orvel/build_settings.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;

bool build_is(std::string_view panel) {
  return std::string_view(BUILTIN_START_URL).find(panel) != std::string_view::npos;
}

std::string state_error(const std::string& command) {
  return "state not managed for field `state` on command `" + command +
         "`: the state must be registered before the command is used";
}

std::string too_deep(const std::string& command) {
  return "command " + command + ": the arguments nest deeper than " + std::to_string(orvel::base::kJsonDepthLimit) +
         " levels";
}

std::string unread(const std::string& command) {
  return "command " + command + ": the call was not made through the page bridge";
}

// Page helpers: `raw` posts a body of the page's own making straight to the command
// address (with `type` as its Content-Type when given), `call` goes through the bridge;
// both settle as {ok: value} or {err: text}. `deep(n, inside)` is JSON text of `inside`
// in n arrays, `deepValue(n)` the same as a value.
const std::string kHelpers = R"JS(
const settle = (p) => p.then((v) => ({ok: v}), (e) => ({err: e}));
const raw = async (cmd, body, type) => {
  const headers = type === undefined ? {} : {"Content-Type": type};
  const r = await fetch("ovipc://localhost/" + encodeURIComponent(cmd), {method: "POST", body, headers});
  const t = await r.text();
  let v; try { v = JSON.parse(t); } catch (e) { v = t; }
  return r.ok ? {ok: v} : {err: v};
};
const call = (cmd, args) => {
  try { return settle(window.__OV_API__.invoke(cmd, args)); } catch (e) { return {threw: String(e)}; }
};
const deep = (n, inside) => "[".repeat(n) + inside + "]".repeat(n);
const deepValue = (n) => { let v = 1; for (let i = 0; i < n; i++) v = [v]; return v; };
const form = () => { const d = new FormData(); d.append("a", "b"); d.append("f", new Blob(["{}"]), "f.json"); return d; };
)JS";

struct Case {
  std::string name;
  std::string js;  // a page expression that settles as {ok} or {err}
  json reply;
};

TEST(HostileInput, EveryCallIsAnsweredAndTheShellStaysUp) {
  const bool terminal = build_is("app/terminal");
  const bool files = build_is("app/file-manager");
  e2e::App app;
  const std::string key = json(app.bridge_content_type()).dump();
  ASSERT_NE(key, "\"\"");
  const std::string text = std::string(5000, 'A');

  // A session of our own for the writes, in the build that has sessions.
  json session = nullptr;
  if (terminal) {
    session = app.eval(kHelpers + "return await call('pty_spawn', {shell: '/bin/sh', cols: 80, rows: 24});");
    ASSERT_TRUE(session.contains("ok")) << session.dump();
    session = session["ok"]["id"];
  }
  const std::string id = session.is_null() ? "1" : session.dump();
  const std::string fffd = "\xEF\xBF\xBD";

  const std::vector<Case> cases = {
      // Bodies the page builds itself are never read; neither is any body without the
      // bridge's mark, whatever it claims to be.
      {"Blob", "raw('tts_available', new Blob(['{}']))", {{"err", unread("tts_available")}}},
      {"Blob typed as the bridge's text",
       "raw('pty_write', new Blob(['{}']), 'text/plain;charset=UTF-8')",
       {{"err", unread("pty_write")}}},
      {"File", "raw('fm_list', new File(['{\"path\":\"/\"}'], 'a.json'))", {{"err", unread("fm_list")}}},
      {"FormData with a Blob", "raw('orvel_tarnik_chunk', form())", {{"err", unread("orvel_tarnik_chunk")}}},
      {"empty Blob", "raw('plugin:event|emit', new Blob([]))", {{"err", unread("plugin:event|emit")}}},
      {"Blob with a made-up key",
       "raw('tts_stop', new Blob(['{}']), 'text/plain;charset=UTF-8;key=00000000000000000000000000000000')",
       {{"err", unread("tts_stop")}}},
      {"text without the mark", "raw('tts_stop', '{}')", {{"err", unread("tts_stop")}}},
      {"the mark on a refused command",
       "raw('no_such_command', '{}', " + key + ")",
       {{"err", "Command no_such_command not allowed by ACL"}}},

      // Nesting past the limit, as a text the page's own writer could not make, with
      // and without a long text inside; and as deep as the page's writer goes.
      {"100,000 levels",
       "raw('pty_write', '{\"id\":" + id + ",\"data\":' + deep(100000, '1') + '}', " + key + ")",
       {{"err", too_deep("pty_write")}}},
      {"100,000 levels around a long text",
       "raw('fm_list', '{\"path\":' + deep(100000, '\"" + text + "\"') + '}', " + key + ")",
       {{"err", too_deep("fm_list")}}},
      {"a million levels, unclosed, after a long text",
       "raw('orvel_tarnik_chunk', '{\"data\":\"" + text + "\",\"x\":' + '['.repeat(1000000), " + key + ")",
       {{"err", too_deep("orvel_tarnik_chunk")}}},
      {"10,000 levels through the bridge",
       "call('tts_speak', {text: 'x', lang: deepValue(10000)})",
       {{"err", too_deep("tts_speak")}}},
      {"deep event payload",
       "call('plugin:event|emit', {event: 'hostile', payload: deepValue(10000)})",
       {{"err", too_deep("plugin:event|emit")}}},
      {"deep event payload, raw",
       "raw('plugin:event|emit_to', '{\"event\":\"hostile\",\"target\":\"main\",\"payload\":' + deep(100000, "
       "'[]') + '}', " +
           key + ")",
       {{"err", too_deep("plugin:event|emit_to")}}},

      // Lone surrogates read as U+FFFD, so each command answers as it would for that
      // character: its state, key and guard checks in order.
      {"lone surrogate written to a session", "call('pty_write', {id: " + id + ", data: 'echo \\ud800'})",
       terminal ? json{{"ok", nullptr}} : json{{"err", state_error("pty_write")}}},
      {"lone surrogate in a path",
       "call('fm_list', {path: '/\\udc00'})",
       {{"err", files ? "No such file or directory (os error 2)"
                      : "file commands are only available in the File Manager app"}}},
      {"lone surrogate in a key", "call('orvel_tarnik_cancel', {'\\ud800': 1})", {{"ok", nullptr}}},
      {"lone surrogate in a raw key",
       "raw('orvel_update_chunk', '{\"data\\\\ud800\":1}', " + key + ")",
       {{"err", "command orvel_update_chunk missing required key data"}}},
      {"lone surrogate in a name",
       "call('pty_\\ud800spawn', {})",
       {{"err", "Command pty_" + fffd + "spawn not allowed by ACL"}}},
      {"NUL in a name",
       "call('pty_\\u0000spawn', {})",
       {{"err", std::string("Command pty_\0spawn not allowed by ACL", 37)}}},

      // The framework's own commands: a wrong type is named as such.
      {"listen with a text handler",
       "call('plugin:event|listen', {event: 'x', handler: 'h'})",
       {{"err", "invalid args `handler` for command `listen`: invalid type: string \"h\", expected u64"}}},
      {"unlisten with a negative id",
       "call('plugin:event|unlisten', {event: 'x', eventId: -1})",
       {{"err", "invalid args `eventId` for command `unlisten`: invalid value: integer `-1`, expected u64"}}},

      // The shell's own events come from the shell only.
      {"forged pty-data",
       "call('plugin:event|emit', {event: 'pty-data', payload: {id: " + id + ", data: 'FORGED\\u001b[2J'}})",
       {{"err", "Command plugin:event|emit not allowed by ACL"}}},
      {"forged pty-exit",
       "call('plugin:event|emit', {event: 'pty-exit', payload: {id: " + id + "}})",
       {{"err", "Command plugin:event|emit not allowed by ACL"}}},
      {"forged pty-data to a window",
       "call('plugin:event|emit_to', {event: 'pty-data', target: 'main', payload: {id: " + id + ", data: 'FORGED'}})",
       {{"err", "Command plugin:event|emit_to not allowed by ACL"}}},
      {"forged update progress",
       "call('plugin:event|emit', {event: 'orvel://update-progress', payload: {received: 1, total: 1, percent: "
       "100}})",
       {{"err", "Command plugin:event|emit not allowed by ACL"}}},
  };

  // Listeners first: the forged events must not arrive, the page's own must.
  app.eval(kHelpers + R"JS(
    window.__seen = {data: [], exit: [], progress: [], own: []};
    const api = window.__OV_API__;
    await api.listen("pty-data", (e) => { window.__seen.data.push(e.payload); });
    await api.listen("pty-exit", (e) => { window.__seen.exit.push(e.payload); });
    await api.listen("orvel://update-progress", (e) => { window.__seen.progress.push(e.payload); });
    await api.listen("pty-data ", (e) => { window.__seen.own.push(e.payload); });
    return true;)JS");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json got;
    ASSERT_NO_THROW(got = app.eval(kHelpers + "return await " + c.js + ";")) << app.stderr_text();
    EXPECT_EQ(got, c.reply);
  }

  // A page's own events still go out, a nested payload within the limit included.
  const size_t deepest = orvel::base::kJsonDepthLimit - 3;  // past the arguments and payload objects
  EXPECT_EQ(app.eval(kHelpers + "return await call('plugin:event|emit', {event: 'pty-data ', payload: {n: deepValue(" +
                     std::to_string(deepest) + ")}});"),
            (json{{"ok", nullptr}}));
  EXPECT_TRUE(app.wait_true("return window.__seen.own.length === 1 && JSON.stringify(window.__seen.own[0]).length > " +
                                std::to_string(2 * deepest) + ";",
                            10s));
  if (terminal) {
    // The lone surrogate reached the shell as U+FFFD, which the terminal echoes.
    EXPECT_TRUE(app.wait_true(
        "return window.__seen.data.some((p) => p.id === " + id + " && p.data.includes('\\ufffd'));", 10s));
  }
  const json seen = app.eval("return window.__seen;");
  for (const json& payload : seen["data"]) EXPECT_EQ(payload.dump().find("FORGED"), std::string::npos);
  EXPECT_EQ(seen["exit"], json::array());
  EXPECT_EQ(seen["progress"], json::array());

  // A script value nested too deep is refused, not handed on.
  try {
    app.eval("let v = 1; for (let i = 0; i < 10000; i++) v = [v]; return v;");
    ADD_FAILURE() << "a value 10,000 levels deep was read";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("nests too deep"), std::string::npos) << e.what();
  }

#if defined(__SANITIZE_ADDRESS__)
  // The page engine tears its script context down after a few idle seconds; in the
  // sanitizer build that must not end the process either.
  EXPECT_FALSE(app.wait_exit(15s).has_value()) << app.stderr_text();
#endif
  EXPECT_FALSE(app.wait_exit(0ms).has_value()) << app.stderr_text();
  EXPECT_EQ(app.eval(kHelpers + "return await call('orvel_tarnik_cancel', {});"), (json{{"ok", nullptr}}));
}

}  // namespace
