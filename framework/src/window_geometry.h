// Placement helpers shared by building windows and the window operations.
#pragma once

#include <gtk/gtk.h>

namespace ov {

// Centres `window` on the work area of its monitor (the primary one before it is shown).
void center_on_monitor(GtkWindow* window);

}  // namespace ov
