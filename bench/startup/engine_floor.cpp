// What the webview engine itself takes to start, with nothing of ours: the same two
// windows as the shell's start (a visible 640 x 400 window and a hidden, maximised one,
// on one web context with its own data directories), each loading a page of one line;
// the hidden window's page posts a message from its first script. The time from the
// process's start to that message is printed on standard error, like the start-up
// probe's ready line, so the two can be set side by side.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>

#include "process_clock.h"

namespace {

using bench::now_seconds;

double g_started = 0;
double g_at_main = 0;
double g_after_setup = 0;

// The page posts its time origin (ms since the epoch): where the page's navigation began.
void on_ready(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
  const double ready = now_seconds();
  const double origin =
      jsc_value_to_double(webkit_javascript_result_get_js_value(result)) / 1000.0 - bench::epoch_minus_boot();
  std::fprintf(stderr, "bench: floor main after %.1f ms, setup done after %.1f ms, page origin after %.1f ms\n",
               (g_at_main - g_started) * 1000.0, (g_after_setup - g_started) * 1000.0, (origin - g_started) * 1000.0);
  std::fprintf(stderr, "bench: floor ready after %.1f ms\n", (ready - g_started) * 1000.0);
  std::fflush(stderr);
  g_timeout_add(
      200,
      [](gpointer) -> gboolean {
        gtk_main_quit();
        return G_SOURCE_REMOVE;
      },
      nullptr);
}

GtkWidget* window_with_page(WebKitWebContext* context, WebKitUserContentManager* ucm, const char* html, int width,
                            int height) {
  auto* webview =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", ucm, nullptr));
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), width, height);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(webview));
  gtk_widget_show(GTK_WIDGET(webview));
  webkit_web_view_load_html(webview, html, "about:blank");
  return window;
}

}  // namespace

int main(int argc, char** argv) {
  g_started = bench::process_start_seconds();
  g_at_main = now_seconds();
  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"})
    g_setenv(name, "1", FALSE);
  gtk_init(&argc, &argv);
  gchar* data = g_build_filename(g_get_user_data_dir(), "engine-floor", nullptr);
  gchar* cache = g_build_filename(g_get_user_cache_dir(), "engine-floor", nullptr);
  WebKitWebsiteDataManager* manager =
      webkit_website_data_manager_new("base-data-directory", data, "base-cache-directory", cache, nullptr);
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(manager);

  WebKitUserContentManager* splash_ucm = webkit_user_content_manager_new();
  GtkWidget* splash = window_with_page(context, splash_ucm, "<!doctype html><p>start</p>", 640, 400);
  gtk_widget_show(splash);

  WebKitUserContentManager* main_ucm = webkit_user_content_manager_new();
  g_signal_connect(main_ucm, "script-message-received::ready", G_CALLBACK(on_ready), nullptr);
  webkit_user_content_manager_register_script_message_handler(main_ucm, "ready");
  GtkWidget* main_window = window_with_page(
      context, main_ucm,
      "<!doctype html><p>main</p><script>webkit.messageHandlers.ready.postMessage(performance.timeOrigin)</script>",
      1280, 800);
  gtk_window_maximize(GTK_WINDOW(main_window));
  gtk_widget_realize(main_window);

  g_after_setup = now_seconds();
  gtk_main();
  g_free(data);
  g_free(cache);
  return 0;
}
