#include "files/search.h"

#include <memory>
#include <vector>

#include "files/dir_reader.h"
#include "files/file_entry.h"
#include "files/fs_calls.h"
#include "files/path_rules.h"
#include "files/text_case.h"
#include "orvel/base/nul.h"
#include "orvel/base/utf8.h"

namespace orvel::files {

using nlohmann::json;

namespace {

bool is_ascii(std::string_view bytes) {
  for (char c : bytes)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

ov::Result<json> search_folder(const std::string& root, const std::string& query, size_t limit, uint64_t entry_limit) {
  OV_TRY_STATUS(base::refuse_nul(root));
  const std::string needle = lower_text(query);
  struct Pending {
    std::shared_ptr<UniqueFd> parent;  // none for the root
    std::string path;                  // bytes
    std::string name;                  // in the parent; the root's path for the root
  };
  std::vector<Pending> stack;
  stack.push_back({nullptr, root, root});
  json hits = json::array();
  auto& found = hits.get_ref<json::array_t&>();
  uint64_t visited = 0;
  bool hit_entry_limit = false;
  std::string name;
  std::string text;
  std::string lowered;
  while (!stack.empty() && !hit_entry_limit) {
    Pending folder = std::move(stack.back());
    stack.pop_back();
    auto opened = open_walk_folder(folder.parent, folder.name);
    if (!opened) continue;
    const std::shared_ptr<UniqueFd>& self = opened->fd;
    DirReader& reader = opened->reader;
    bool stop = false;
    while (auto item = reader.next()) {
      if (visited >= entry_limit) {
        hit_entry_limit = true;
        break;
      }
      ++visited;
      if (found.size() >= limit) {
        stop = true;
        break;
      }
      name.assign(item->name);
      if (is_ascii(name)) {
        lower_text_into(name, lowered);
      } else {
        text = base::lossy_utf8(name);
        lower_text_into(text, lowered);
      }
      if (lowered.find(needle) != std::string::npos)
        if (auto entry = file_entry_at(self->get(), name.c_str(), join_path(folder.path, name)))
          found.push_back(to_json(*entry));
      bool is_dir = item->type == DT_DIR;
      if (item->type == DT_UNKNOWN) {
        struct statx info {};
        is_dir = !stat_at(self->get(), name.c_str(), Follow::No, STATX_TYPE, info) && S_ISDIR(info.stx_mode);
      }
      if (is_dir) stack.push_back({self, join_path(folder.path, name), name});
    }
    if (stop) break;
  }
  json out = json::object();
  out["complete"] = !hit_entry_limit && found.size() < limit;
  out["entries"] = std::move(hits);
  return out;
}

}  // namespace orvel::files
