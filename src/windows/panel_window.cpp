#include "windows/panel_window.h"

#include <nlohmann/json.hpp>

#include "main/page_scripts.h"
#include "windows/window_size.h"

namespace orvel::windows {
namespace {

bool label_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string panel_label(const std::optional<std::string>& given) {
  std::string label;
  // Bytes of non-ASCII characters are never label characters, so a byte walk drops them
  // whole.
  for (char c : given.value_or(std::string(kDefaultPanelLabel))) {
    if (!label_char(c)) continue;
    label.push_back(c);
    if (label.size() == kPanelLabelMax) break;
  }
  return label.empty() ? std::string(kDefaultPanelLabel) : label;
}

std::string default_window_title(std::optional<std::string> title) {
  return title ? std::move(*title) : std::string(kPersianProductName);
}

ov::WindowSpec panel_window_spec(const PanelRequest& request, std::string_view start_address) {
  const LogicalSize size = held_size(kPanelWindowSize, request.width, request.height);
  ov::WindowSpec wanted;
  wanted.label = request.label;
  wanted.url = request.page.text();
  wanted.title = default_window_title(request.title);
  wanted.width = size.width;
  wanted.height = size.height;
  // A JSON string is a string literal of the page's script language.
  wanted.init_script = "window.__OV_PANEL_URL=" + nlohmann::json(std::string(start_address)).dump() + ";\n" +
                       std::string(page_init_script());
  wanted.init_script_frames = ov::ScriptFrames::TopOnly;
  return wanted;
}

}  // namespace orvel::windows
