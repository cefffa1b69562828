/*
 * Turns requested sizes into whole ones and centres windows on a monitor's work area.
 */
#include "window_geometry.h"

#include <climits>
#include <cmath>

namespace ov {

std::optional<InnerSize> whole_size(double width, double height) {
  auto whole = [](double v) -> std::optional<int> {
    if (!std::isfinite(v)) return std::nullopt;
    double r = std::round(v);
    // Checked while still a double, because converting an out-of-range value to int is undefined.
    // 0.5 rounds to 1 and passes; 0.4 rounds to 0 and is refused.
    if (r < 1 || r > INT_MAX / 4) return std::nullopt;
    return static_cast<int>(r);
  };
  auto w = whole(width), h = whole(height);
  if (!w || !h) return std::nullopt;
  return InnerSize{*w, *h};
}

void center_on_monitor(GtkWindow* window, std::optional<InnerSize> size) {
  GdkDisplay* display = gdk_display_get_default();
  GdkMonitor* monitor = nullptr;
  if (GdkWindow* gw = gtk_widget_get_window(GTK_WIDGET(window)))
    monitor = gdk_display_get_monitor_at_window(display, gw);
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return;
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int w = 0, h = 0;
  if (size) {
    w = size->width;
    h = size->height;
  } else {
    gtk_window_get_size(window, &w, &h);
  }
  // The area's origin keeps the window on its own monitor: x 1920, width 1920 and a window 800
  // wide give 2480.
  gtk_window_move(window, area.x + (area.width - w) / 2, area.y + (area.height - h) / 2);
}

}  // namespace ov
