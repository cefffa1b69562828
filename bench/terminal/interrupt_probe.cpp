// Ctrl+C as the X server delivers a key press, timed until a window shows the prompt:
// the first moment a block of the prompt's colour is on the screen inside the window.
// The same probe serves every terminal measured, so each figure has the same start
// (the key reaching the X server) and the same end (the prompt's pixels on it).
// Usage: bench-terminal-interrupt-probe WINDOW-ID RRGGBB [TIMEOUT-MS]
// Prints the milliseconds on standard output; exits 2 when the colour was already there
// (the figure would mean nothing), 3 when it did not come within the time-out.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

struct Area {
  int x = 0, y = 0;
  unsigned width = 0, height = 0;
};

// The window's place on the screen, clipped to the screen.
Area area_of(Display* display, Window window) {
  XWindowAttributes at{};
  if (!XGetWindowAttributes(display, window, &at)) return {};
  int x = 0, y = 0;
  Window child = 0;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  Area a{x, y, static_cast<unsigned>(at.width), static_cast<unsigned>(at.height)};
  const int screen_w = DisplayWidth(display, DefaultScreen(display));
  const int screen_h = DisplayHeight(display, DefaultScreen(display));
  if (a.x < 0) a.width -= static_cast<unsigned>(-a.x), a.x = 0;
  if (a.y < 0) a.height -= static_cast<unsigned>(-a.y), a.y = 0;
  if (a.x + static_cast<int>(a.width) > screen_w) a.width = static_cast<unsigned>(screen_w - a.x);
  if (a.y + static_cast<int>(a.height) > screen_h) a.height = static_cast<unsigned>(screen_h - a.y);
  return a;
}

// Whether a run of at least `run` pixels of `colour` lies on a row of the area's left
// part (where a prompt begins), read from the screen.
bool shows(Display* display, const Area& area, unsigned long colour, int run) {
  const unsigned width = area.width < 160 ? area.width : 160;
  XImage* image =
      XGetImage(display, DefaultRootWindow(display), area.x, area.y, width, area.height, AllPlanes, ZPixmap);
  if (!image) return false;
  bool found = false;
  for (unsigned y = 0; y < area.height && !found; ++y) {
    int streak = 0;
    for (unsigned x = 0; x < width; ++x) {
      unsigned long p = XGetPixel(image, static_cast<int>(x), static_cast<int>(y)) & 0xffffff;
      streak = p == colour ? streak + 1 : 0;
      if (streak >= run) {
        found = true;
        break;
      }
    }
  }
  XDestroyImage(image);
  return found;
}

void press_ctrl_c(Display* display) {
  KeyCode ctrl = XKeysymToKeycode(display, XK_Control_L);
  KeyCode c = XKeysymToKeycode(display, XK_c);
  XTestFakeKeyEvent(display, ctrl, True, CurrentTime);
  XTestFakeKeyEvent(display, c, True, CurrentTime);
  XTestFakeKeyEvent(display, c, False, CurrentTime);
  XTestFakeKeyEvent(display, ctrl, False, CurrentTime);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s WINDOW-ID RRGGBB [TIMEOUT-MS]\n", argv[0]);
    return 1;
  }
  const Window window = std::strtoul(argv[1], nullptr, 0);
  const unsigned long colour = std::strtoul(argv[2], nullptr, 16);
  const long timeout_ms = argc > 3 ? std::strtol(argv[3], nullptr, 10) : 5000;
  std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
  if (!display) {
    std::fprintf(stderr, "no display\n");
    return 1;
  }
  const Area area = area_of(display.get(), window);
  if (area.width == 0 || area.height == 0) {
    std::fprintf(stderr, "window %s is not on the screen\n", argv[1]);
    return 1;
  }
  constexpr int kRun = 20;  // pixels in a row: a block of the colour, not a stray one
  if (shows(display.get(), area, colour, kRun)) return 2;

  press_ctrl_c(display.get());
  XSync(display.get(), False);
  const auto pressed = Clock::now();
  const auto deadline = pressed + std::chrono::milliseconds(timeout_ms);
  while (Clock::now() < deadline) {
    if (shows(display.get(), area, colour, kRun)) {
      double ms = std::chrono::duration<double, std::milli>(Clock::now() - pressed).count();
      std::printf("%.1f\n", ms);
      return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return 3;
}
