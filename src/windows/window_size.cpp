#include "windows/window_size.h"

#include <cmath>

namespace orvel::windows {
namespace {

double held(double value, double low, double high) {
  if (!(value >= low)) value = low;  // a NaN too
  if (value > high) value = high;
  return std::round(value);
}

}  // namespace

LogicalSize held_size(const SizeRule& rule, std::optional<double> width, std::optional<double> height) {
  return {held(width.value_or(rule.default_width), rule.min_width, rule.max_width),
          held(height.value_or(rule.default_height), rule.min_height, rule.max_height)};
}

}  // namespace orvel::windows
