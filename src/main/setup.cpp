#include "main/setup.h"

#include "main/page_scripts.h"
#include "main/ready.h"
#include "main/registry.h"
#include "signin/signin_start.h"
#include "windows/main_webview.h"

namespace orvel {

ov::Status setup_app(ov::AppHandle app, StartConfig config) {
  // Managed state of the families that work in this panel build.
  setup_families(app);
  start_time_signin();
  const std::string lang = boot_language();

  ov::WindowSpec splash;
  splash.label = "splash";
  splash.url = "splash.html";
  splash.title = config.title;
  splash.width = 640;
  splash.height = 400;
  splash.resizable = false;
  splash.decorations = false;
  splash.always_on_top = true;
  splash.skip_taskbar = true;
  splash.centered = true;
  splash.background = ov::Rgba{0, 0, 0, 255};
  splash.init_script = "window.__OV_LANG=" + quoted_literal(lang) + ";";
  ov::ignore(app.build_window(std::move(splash)), "a splash that fails to open is not fatal");

  ov::WindowSpec main;
  main.label = "main";
  main.url = "index.html";
  main.title = config.title;
  main.width = 1280;
  main.height = 800;
  main.min_width = 480;
  main.min_height = 360;
  main.maximized = true;
  main.visible = false;
  main.drag_drop_handler = false;
  main.init_script = "window.__OV_PANEL_URL=" + quoted_literal(config.start_url) +
                     ";\nwindow.__OV_BOOT_LANG=" + quoted_literal(lang) + ";\n" + std::string(page_init_script());
  auto main_window = app.build_window(std::move(main));
  if (!main_window) return ov::fail(main_window.error());

  windows::setup_main_webview(*main_window, config.start_url);

  install_signout_check(*main_window, std::string(config.start_url));
  start_splash_close_thread(app);
  return {};
}

}  // namespace orvel
