// What the X display shows, read back from the server: the colour of a point of the
// screen, as a user would see it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <array>
#include <memory>

namespace e2e::term {

std::array<int, 3> screen_pixel(int x, int y) {
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) return {-1, -1, -1};
  XImage* image = XGetImage(display.get(), DefaultRootWindow(display.get()), x, y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return {-1, -1, -1};
  unsigned long pixel = XGetPixel(image, 0, 0);
  std::array<int, 3> rgb{static_cast<int>((pixel & image->red_mask) >> 16),
                         static_cast<int>((pixel & image->green_mask) >> 8),
                         static_cast<int>(pixel & image->blue_mask)};
  XDestroyImage(image);
  return rgb;
}

}  // namespace e2e::term
