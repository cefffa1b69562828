#include "dispatch.h"

#include <memory>
#include <string>
#include <unordered_map>

#include "command_table.h"
#include "ov/runtime.h"

namespace orvel {
namespace {

const std::unordered_map<std::string_view, const CommandRow*>& table() {
  static const auto* rows = [] {
    auto* map = new std::unordered_map<std::string_view, const CommandRow*>();
    for (auto family : {window_command_rows(), terminal_command_rows(), signin_command_rows()})
      for (const CommandRow& row : family) map->emplace(row.name, &row);
    return map;
  }();
  return *rows;
}

}  // namespace

bool invoke_handler(ov::CommandCall& call) {
  auto it = table().find(call.name());
  if (it == table().end()) return false;
  const CommandRow* row = it->second;
  if (row->runs == Runs::Main) {
    call.reply(row->body(call));
    return true;
  }
  auto owned = std::make_shared<ov::CommandCall>(std::move(call));
  ov::spawn_task([row, owned] { owned->reply(row->body(*owned)); });
  return true;
}

}  // namespace orvel
