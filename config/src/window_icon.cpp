// The window icon is drawn by a constexpr function, so the pixels are static data in
// the executable and nothing is decoded at start.
#include "orvel/config/window_icon.h"

#include <array>

namespace orvel::config {
namespace {

struct Rgba {
  uint8_t r, g, b, a;
};

constexpr Rgba mix(Rgba top, Rgba bottom, int step, int steps) {
  auto lerp = [&](uint8_t x, uint8_t y) {
    return static_cast<uint8_t>(x + (static_cast<int>(y) - x) * step / (steps > 0 ? steps : 1));
  };
  return {lerp(top.r, bottom.r), lerp(top.g, bottom.g), lerp(top.b, bottom.b), 255};
}

// The window's outline: columns 2..29, rows 4..28, corners cut with a radius of 3.
constexpr int kLeft = 2, kRight = 29, kTop = 4, kBottom = 28, kRadius = 3;
constexpr int kTitleBottom = 8;  // title bar: rows 4..8

constexpr bool inside_window(int x, int y) {
  if (x < kLeft || x > kRight || y < kTop || y > kBottom) return false;
  int cx = x < kLeft + kRadius ? kLeft + kRadius : (x > kRight - kRadius ? kRight - kRadius : x);
  int cy = y < kTop + kRadius ? kTop + kRadius : (y > kBottom - kRadius ? kBottom - kRadius : y);
  int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= kRadius * kRadius;
}

// A dot of radius 1.5: full inside, half-covered at the four corners of its 3 x 3 box.
constexpr int dot_cover(int x, int y, int cx, int cy) {
  int dx = x - cx, dy = y - cy, d = dx * dx + dy * dy;
  return d <= 1 ? 2 : d == 2 ? 1 : 0;
}

constexpr Rgba blend(Rgba over, Rgba under, int halves) {
  if (halves >= 2) return over;
  return {static_cast<uint8_t>((over.r + under.r) / 2), static_cast<uint8_t>((over.g + under.g) / 2),
          static_cast<uint8_t>((over.b + under.b) / 2), 255};
}

// The prompt: a right-pointing chevron (rows 13..23, tip at column 11) and an
// underscore bar, both two pixels thick.
constexpr bool in_chevron(int x, int y) {
  for (int t = 0; t <= 5; ++t) {
    int px = 6 + t;
    if ((y == 13 + t || y == 23 - t) && (x == px || x == px + 1)) return true;
  }
  return false;
}

constexpr bool in_underscore(int x, int y) { return (y == 22 || y == 23) && x >= 14 && x <= 22; }

constexpr Rgba pixel(int x, int y) {
  constexpr Rgba clear{0, 0, 0, 0};
  if (!inside_window(x, y)) {
    // A faint shadow under the lower edge.
    if (y == kBottom + 1 && x >= kLeft + 2 && x <= kRight - 2) return {10, 12, 20, 56};
    return clear;
  }
  if (y <= kTitleBottom) {
    Rgba bar = mix({89, 98, 127, 255}, {76, 84, 110, 255}, y - kTop, kTitleBottom - kTop);
    if (int c = dot_cover(x, y, 6, 6)) return blend({201, 103, 112, 255}, bar, c);
    if (int c = dot_cover(x, y, 10, 6)) return blend({240, 199, 103, 255}, bar, c);
    if (int c = dot_cover(x, y, 14, 6)) return blend({105, 209, 138, 255}, bar, c);
    return bar;
  }
  if (in_chevron(x, y) || in_underscore(x, y)) return mix({138, 241, 139, 255}, {95, 190, 112, 255}, y - 13, 23 - 13);
  return mix({50, 56, 75, 255}, {34, 38, 53, 255}, y - (kTitleBottom + 1), kBottom - (kTitleBottom + 1));
}

constexpr std::array<uint8_t, kWindowIconBytes> draw_icon() {
  std::array<uint8_t, kWindowIconBytes> out{};
  for (int y = 0; y < kWindowIconSize; ++y) {
    for (int x = 0; x < kWindowIconSize; ++x) {
      Rgba p = pixel(x, y);
      size_t i = (static_cast<size_t>(y) * kWindowIconSize + x) * 4;
      out[i] = p.r;
      out[i + 1] = p.g;
      out[i + 2] = p.b;
      out[i + 3] = p.a;
    }
  }
  return out;
}

constexpr std::array<uint8_t, kWindowIconBytes> BUILTIN_WINDOW_ICON = draw_icon();

}  // namespace

std::span<const uint8_t, kWindowIconBytes> builtin_window_icon() { return BUILTIN_WINDOW_ICON; }

}  // namespace orvel::config
