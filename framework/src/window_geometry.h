// Placement helpers shared by building windows and the window operations.
#pragma once

#include <gtk/gtk.h>

#include <optional>

namespace ov {

struct InnerSize {
  int width = 0, height = 0;
};

// Centres `window` on the work area of its monitor (the primary one before it is shown),
// for its current size or, when given, for the size it is about to take: GTK resizes
// asynchronously, so right after a resize the window still reports its old size.
void center_on_monitor(GtkWindow* window, std::optional<InnerSize> size = std::nullopt);

// A logical size in whole units, rounded to the nearest; nothing when it is not at
// least 1 by 1, not finite, or out of any plausible range.
std::optional<InnerSize> whole_size(double width, double height);

}  // namespace ov
