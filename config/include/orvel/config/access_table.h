// The capability and its resolved access table: which window labels and page
// origins may call which command keys. The framework asks it on every page call.
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvel/config/label_pattern.h"
#include "orvel/config/manifests.h"
#include "orvel/config/origin_pattern.h"
#include "ov/context.h"
#include "ov/result.h"

namespace orvel::config {

// The grant as designed; the table below is its resolution.
struct Capability {
  std::string identifier;
  bool local = false;
  std::vector<std::string> remote_origins;  // URL pattern texts, in order
  std::vector<std::string> windows;         // label patterns, in order
  std::vector<std::string> webviews;
  std::vector<std::string> permissions;  // references into the manifest table
};

// "app-capability" with the hosts of the build settings.
Capability app_capability();

struct AccessContext {
  enum class Kind { Local, Remote } kind = Kind::Local;
  std::optional<OriginPattern> origin;  // set for Remote

  bool matches(ov::PageOrigin::Kind origin_kind, const PageAddress* address) const;
};

struct AccessEntry {
  AccessContext context;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<std::string> scope;
};

// The entries that admitted a call; they point into the table.
using AdmittingEntries = std::vector<const AccessEntry*>;

class AccessTable {
 public:
  using EntryMap = std::map<std::string, std::vector<AccessEntry>, std::less<>>;

  // Resolves the capability against the manifests; fails when a reference names nothing
  // or a pattern text does not compile.
  static ov::Result<AccessTable> resolve(const Capability& capability, const ManifestTable& manifests);

  // Admission of a call: the kept entries, or the refusal
  // text "Command <key> not allowed by ACL".
  ov::Result<AdmittingEntries> check_access(std::string_view key, std::string_view window_label,
                                            std::string_view webview_label, const ov::PageOrigin& origin) const;
  bool admits(const ov::AccessRequest& request) const;

  const EntryMap& allowed() const { return m_allowed; }
  const EntryMap& denied() const { return m_denied; }
  const std::map<std::string, nlohmann::json>& command_scopes() const { return m_command_scopes; }
  const std::map<std::string, nlohmann::json>& global_scopes() const { return m_global_scopes; }

 private:
  EntryMap m_allowed;
  EntryMap m_denied;
  std::map<std::string, nlohmann::json> m_command_scopes;
  std::map<std::string, nlohmann::json> m_global_scopes;
};

std::string not_allowed_text(std::string_view key);

}  // namespace orvel::config
