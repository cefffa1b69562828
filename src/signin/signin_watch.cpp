#include "signin/signin_watch.h"

#include <chrono>
#include <thread>

#include "main/setup_thread.h"
#include "orvel/base/address.h"
#include "orvel/build_settings.h"
#include "orvel/signin/directory.h"
#include "orvel/signin/marker.h"
#include "ov/application.h"
#include "signin/signin_log.h"
#include "signin/signin_seen.h"

namespace orvel {

namespace {

constexpr std::chrono::milliseconds kWatchInterval{1500};

// Whether the webview shows anything but the embedded pages.
bool shows_platform_page(const ov::Window& webview) {
  auto address = webview.current_url();
  return address && !address->starts_with(std::string(ov::kAssetScheme) + "://");
}

}  // namespace

bool is_platform_site(std::string_view site) {
  const std::string_view domain = settings::kMakerDomain;
  return site == domain ||
         (site.size() > domain.size() && site.ends_with(domain) && site[site.size() - domain.size() - 1] == '.');
}

bool clear_and_load(const ov::Window& webview, std::optional<std::string> address) {
  ov::Window target = webview;
  auto load = [target, address]() {
    if (address) ov::ignore(target.navigate(*address), "a webview that is gone shows no wall");
  };
  if (webview.clear_site_data(is_platform_site, load)) return true;
  // Clearing was not taken; still show the sign-in wall.
  return !address || webview.navigate(*address).has_value();
}

bool signin_watch_step(const ov::Window& webview, const std::string& start_url) {
  const int64_t marker = signin::read_signed_out_at(signin::shared_signin_dir());
  if (marker > signed_out_at_seen().load()) {
    signed_out_at_seen().exchange(marker);
    signin_log("signed out elsewhere: clearing this app's cookies and showing the sign-in wall");
    // The embedded terminal is no page of the platform: it keeps its data, its address
    // and its shells. A platform page goes to the start address, signed out.
    std::optional<std::string> wall;
    if (shows_platform_page(webview))
      if (auto parsed = base::parse_address(start_url)) wall = parsed->text();
    ov::ignore(clear_and_load(webview, wall), "a webview that is gone ends the watch below");
  }
  // Liveness probe: the address of a webview that is gone cannot be read.
  return webview.current_url().has_value();
}

void start_signin_watch_thread(ov::Window webview, std::string start_url) {
  start_setup_thread([webview = std::move(webview), start_url = std::move(start_url)] {
    do {
      std::this_thread::sleep_for(kWatchInterval);
    } while (signin_watch_step(webview, start_url));
  });
}

void install_focus_listener(const ov::Window& window, std::string start_url) {
  ov::Window target = window;
  auto on_focus = [target, start_url = std::move(start_url)](const ov::WindowEvent& event) {
    if (event.kind == ov::WindowEventKind::Focused)
      ov::ignore(signin_watch_step(target, start_url), "the listener goes with its window");
  };
  ov::ignore(window.on_event(std::move(on_focus)), "the watch thread still sees the sign-out");
}

}  // namespace orvel
