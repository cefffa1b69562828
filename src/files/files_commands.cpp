// The file manager's page commands. Every row runs on the family's own worker, one call
// after another in the page's order, so a walk or a copy never holds the window; the
// registry runs the file-manager guard after the arguments (first for fm_roots).
#include <nlohmann/json.hpp>

#include "files/create.h"
#include "files/listing.h"
#include "files/preview.h"
#include "files/roots.h"
#include "files/search.h"
#include "files/transfer.h"
#include "files/trash.h"
#include "main/family.h"
#include "ov/args.h"

namespace orvel {
namespace {

using nlohmann::json;

// Takes no arguments, so the call is left unnamed and the guard has nothing to wait for.
ov::Result<Action> fm_roots(ov::CommandCall&) {
  return reply_now([]() -> ov::Result<json> { return files::fm_roots(); });
}

// A row of one required path.
template <ov::Result<json> (*Fn)(const std::string&)>
ov::Result<Action> path_row(ov::CommandCall& call) {
  // A missing or unfit argument ends the call here, before any work is set up. The path is then
  // moved into the closure, which owns it and needs nothing from this function's locals.
  OV_TRY(path, ov::args::text(call, "path"));
  return reply_now([path = std::move(path)]() { return Fn(path); });
}

ov::Result<Action> fm_search(ov::CommandCall& call) {
  OV_TRY(root, ov::args::text(call, "root"));
  OV_TRY(query, ov::args::text(call, "query"));
  // The limit is optional: when the page leaves it out, the closure falls back to
  // kDefaultSearchHits. Root and query are required, and are read in that order, so a call lacking
  // both fails on the root.
  OV_TRY(limit, ov::args::opt_usize(call, "limit"));
  return reply_now([root = std::move(root), query = std::move(query), limit] {
    return files::search_folder(root, query, limit.value_or(files::kDefaultSearchHits));
  });
}

ov::Result<Action> fm_rename(ov::CommandCall& call) {
  OV_TRY(path, ov::args::text(call, "path"));
  OV_TRY(name, ov::args::text(call, "name"));
  // Both strings are only checked for presence here; whether the name is fit for a file is decided
  // by rename_entry when the closure runs.
  return reply_now([path = std::move(path), name = std::move(name)] { return files::rename_entry(path, name); });
}

// A row of a list of sources and one destination folder or path. The function is a template
// argument, so each instance is a plain function that fits a CommandRow and carries no state.
template <ov::Result<json> (*Fn)(const std::vector<std::string>&, const std::string&)>
ov::Result<Action> transfer_row(ov::CommandCall& call) {
  OV_TRY(sources, ov::args::text_list(call, "sources"));
  OV_TRY(dest, ov::args::text(call, "dest"));
  return reply_now([sources = std::move(sources), dest = std::move(dest)] { return Fn(sources, dest); });
}

ov::Result<Action> fm_trash(ov::CommandCall& call) {
  OV_TRY(paths, ov::args::text_list(call, "paths"));
  // Trashing takes a list but no destination, so it cannot share the row template above.
  return reply_now([paths = std::move(paths)] { return files::trash_paths(paths); });
}

// Ties each command name the page uses to its handler. All rows are Ordered, which keeps a listing
// asked for after a copy from running before it. Only fm_roots has its guard first; a new row that
// reads arguments belongs with the GuardAfter ones.
constexpr CommandRow kRows[] = {
    {"fm_roots", Runs::Ordered, Check::GuardFirst, fm_roots},
    {"fm_list", Runs::Ordered, Check::GuardAfter, path_row<files::list_folder>},
    {"fm_props", Runs::Ordered, Check::GuardAfter, path_row<files::path_properties>},
    {"fm_search", Runs::Ordered, Check::GuardAfter, fm_search},
    {"fm_preview", Runs::Ordered, Check::GuardAfter, path_row<files::preview_file>},
    {"fm_new_file", Runs::Ordered, Check::GuardAfter, path_row<files::new_file>},
    {"fm_mkdir", Runs::Ordered, Check::GuardAfter, path_row<files::make_folder>},
    {"fm_rename", Runs::Ordered, Check::GuardAfter, fm_rename},
    {"fm_open", Runs::Ordered, Check::GuardAfter, path_row<files::open_with_desktop>},
    {"fm_copy", Runs::Ordered, Check::GuardAfter, transfer_row<files::copy_entries>},
    {"fm_move", Runs::Ordered, Check::GuardAfter, transfer_row<files::move_entries>},
    {"fm_trash", Runs::Ordered, Check::GuardAfter, fm_trash},
};

}  // namespace

// Built on the first call and kept for the life of the program, so the reference given out stays
// valid.
const Family& files_family() {
  static const Family family{
      .name = "files",
      .panel = {"app/file-manager", "file commands are only available in the File Manager app"},
      .own_page_error = {},
      .rows = kRows,
      .setup = nullptr,
  };
  return family;
}

}  // namespace orvel
