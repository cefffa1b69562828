// The shell as end-to-end tests run it: the product's own start-up, plus a control
// socket through which a test evaluates scripts in a window's page. Built only for tests.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "main/program.h"
#include "ov/testing.h"

namespace {

// Runs on a thread of its own for one connection and owns `fd`, which it closes when the peer
// hangs up or a read fails. Requests are answered strictly one after another, so replies come back
// in the order sent.
void serve_client(ov::AppHandle app, int fd) {
  std::string buffer;
  char chunk[65536];
  for (;;) {
    ssize_t n = read(fd, chunk, sizeof chunk);
    if (n <= 0) break;
    buffer.append(chunk, static_cast<size_t>(n));
    size_t nl;
    // A read may bring several requests or only part of one. With `{"js":"a"}\n{"js` in the
    // buffer, the first line is answered and `{"js` stays until the rest arrives.
    while ((nl = buffer.find('\n')) != std::string::npos) {
      std::string line = buffer.substr(0, nl);
      buffer.erase(0, nl + 1);
      nlohmann::json reply;
      // With exceptions off, malformed JSON gives a discarded value instead of throwing, so it
      // ends in the "bad request" reply and the connection goes on.
      auto request = nlohmann::json::parse(line, nullptr, false);
      if (!request.is_discarded() && request.contains("bridge_content_type")) {
        reply = {{"ok", true}, {"value", ov::testing::bridge_content_type(app)}};
      } else if (!request.is_discarded() && request.contains("address")) {
        // The webview's current address, also while a load is still pending.
        auto window = app.window(request.value("window", "main"));
        auto address = window ? window->current_url() : ov::Result<std::string>(ov::fail("no window"));
        if (address)
          reply = {{"ok", true}, {"value", *address}};
        else
          reply = {{"ok", false}, {"error", address.error()}};
      } else if (request.is_discarded() || !request.contains("js")) {
        reply = {{"ok", false}, {"error", "bad request"}};
      } else {
        std::string label = request.value("window", "main");
        auto window = app.window(label);
        if (!window) {
          reply = {{"ok", false}, {"error", "no window " + label}};
        } else {
          // Holds this connection until the script settles or its time is up, a minute unless the
          // request says otherwise. Later requests on the same connection wait behind it.
          auto value = window->evaluate(request["js"].get<std::string>(),
                                        std::chrono::milliseconds(request.value("timeout_ms", 60000)));
          if (value)
            reply = {{"ok", true}, {"value", *value}};
          else
            reply = {{"ok", false}, {"error", value.error()}};
        }
      }
      // Invalid UTF-8 in a page's value is replaced, where the default handler would throw. `dump`
      // escapes line breaks inside strings, so the added one is the only one and marks the end of
      // the reply.
      std::string out = reply.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
      // A socket may take only part of a long reply, so writing resumes at `off`.
      for (size_t off = 0; off < out.size();) {
        ssize_t w = write(fd, out.data() + off, out.size() - off);
        if (w <= 0) break;
        off += static_cast<size_t>(w);
      }
    }
  }
  close(fd);
}

// Without OV_E2E_CONTROL nothing listens and the shell runs as usual.
void start_control(const ov::AppHandle& app) {
  const char* path = std::getenv("OV_E2E_CONTROL");
  if (!path) return;
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path, sizeof addr.sun_path - 1);
  // `bind` fails on a path that already exists, such as a socket left by an earlier run.
  unlink(path);
  if (bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(listener, 4) != 0) return;
  // The thread outlives this function, so it holds copies of `app` and `listener`. Each connection
  // gets a further thread, so a slow script on one does not delay the others.
  std::thread([app, listener] {
    for (;;) {
      int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      std::thread(serve_client, app, fd).detach();
    }
  }).detach();
}

// Pages of the platform's hosts come from the tests' loopback server: OV_E2E_PROXY is its
// proxy, OV_E2E_CERTIFICATE its certificate, OV_E2E_HOSTS the host names (comma-separated).
void route_to_test_pages(const ov::AppHandle& app) {
  const char* proxy = std::getenv("OV_E2E_PROXY");
  const char* certificate = std::getenv("OV_E2E_CERTIFICATE");
  if (!proxy || !certificate) return;
  std::vector<std::string> hosts;
  std::string list = std::getenv("OV_E2E_HOSTS") ? std::getenv("OV_E2E_HOSTS") : "";
  // For "a,,b" the starts are 0, 2 and 3: "a" is kept, the empty piece at 2 is skipped, "b" ends
  // at the list's size, and start 5 ends the loop.
  for (size_t start = 0; start <= list.size();) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    if (comma > start) hosts.push_back(list.substr(start, comma - start));
    start = comma + 1;
  }
  if (auto routed = ov::testing::route_web_traffic(app, proxy, certificate, hosts); !routed) {
    std::fprintf(stderr, "e2e: test pages not reachable: %s\n", routed.error().c_str());
    // A test must not run against the real hosts, so a failed route ends the program. The message
    // reaches the harness through standard error.
    std::exit(3);
  }
}

// OV_E2E_MOCK_CAPTURE: the main webview gets the engine's mock camera and microphone.
void use_mock_capture(const ov::AppHandle& app) {
  // Only presence counts: a value of "0" switches the mock devices on as well.
  if (!std::getenv("OV_E2E_MOCK_CAPTURE")) return;
  if (auto used = ov::testing::use_mock_capture_devices(app, "main"); !used) {
    std::fprintf(stderr, "e2e: no mock capture devices: %s\n", used.error().c_str());
    std::exit(3);
  }
}

// What the tests read of the terminal page (window.__ovTerm), before the page's own
// scripts in the main window.
void install_terminal_hooks(const ov::AppHandle& app) {
  std::ifstream in(OV_E2E_TERMINAL_HOOKS, std::ios::binary);
  std::stringstream source;
  source << in.rdbuf();
  // A file that did not open shows in the state of `in`; an empty one leaves `in` good, hence the
  // second check.
  if (!in || source.str().empty()) {
    std::fprintf(stderr, "e2e: cannot read %s\n", OV_E2E_TERMINAL_HOOKS);
    std::exit(3);
  }
  if (auto added = ov::testing::add_page_script(app, "main", source.str()); !added) {
    std::fprintf(stderr, "e2e: the terminal page's hooks not installed: %s\n", added.error().c_str());
    std::exit(3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The control socket comes last, so by the time a test can connect, the routes, mock devices and
  // page hooks are in place.
  return orvel::program_main(argc, argv, [](ov::AppHandle app) {
    route_to_test_pages(app);
    use_mock_capture(app);
    install_terminal_hooks(app);
    start_control(app);
  });
}
