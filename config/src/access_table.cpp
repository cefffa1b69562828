/*
 * Turns a capability and the permission manifests into lists of entries per command key, then
 * judges calls against them. `resolve` expands the permission references, compiles the label and
 * origin patterns, and stores the same entries under each allowed and each denied key.
 * `check_access` consults the denied map before the allowed one, and `admits` reduces its answer
 * to a yes or no. An unknown key, a wrong origin and a wrong label all give the same refusal text.
 */
#include "orvel/config/access_table.h"

#include "orvel/build_settings.h"

namespace orvel::config {
namespace {

ov::Result<std::vector<LabelPattern>> compile_labels(const std::vector<std::string>& texts) {
  std::vector<LabelPattern> out;
  for (const std::string& t : texts) {
    OV_TRY(p, LabelPattern::compile(t));
    out.push_back(std::move(p));
  }
  return out;
}

// An empty list matches nothing, so leaving out a pattern list grants nothing through it.
bool any_matches(const std::vector<LabelPattern>& patterns, std::string_view label) {
  for (const LabelPattern& p : patterns)
    if (p.matches(label)) return true;
  return false;
}

}  // namespace

std::string not_allowed_text(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

Capability app_capability() {
  Capability c;
  c.identifier = "app-capability";
  c.local = true;
  c.remote_origins = {std::string("https://") + settings::kAppHost, std::string("https://") + settings::kSecondHost,
                      std::string("https://*.") + settings::kMakerDomain};
  // "private-*" covers "private-3" but not "my-private-3", since a pattern must match the whole
  // label. `webviews` stays empty, so with this capability only the window label can admit a call.
  c.windows = {"main", "orvel-battle-*", "private-*"};
  // A name added to `app_command_names` is granted here without further change, but its "allow-"
  // permission must exist in the shell's manifest or `resolve` fails.
  for (std::string_view command : app_command_names()) c.permissions.push_back(allow_identifier(command));
  c.permissions.push_back("core:default");
  return c;
}

bool AccessContext::matches(ov::PageOrigin::Kind origin_kind, const PageAddress* address) const {
  if (kind == Kind::Local) return origin_kind == ov::PageOrigin::Kind::Local;
  // A null `address` stands for a URL that did not parse; it makes the remote entry fail to match.
  return origin_kind == ov::PageOrigin::Kind::Remote && address && origin && origin->matches(*address);
}

ov::Result<AccessTable> AccessTable::resolve(const Capability& capability, const ManifestTable& manifests) {
  OV_TRY(expansion, expand_permissions(manifests, capability.permissions));

  // The entries once, copied under every key (compiled patterns are plain values).
  std::vector<AccessEntry> entries;
  OV_TRY(windows, compile_labels(capability.windows));
  OV_TRY(webviews, compile_labels(capability.webviews));
  auto entry = [&](AccessContext::Kind kind) {
    AccessEntry e;
    e.context.kind = kind;
    e.windows = windows;
    e.webviews = webviews;
    return e;
  };
  // A capability that is neither local nor remote leaves `entries` empty; its keys are still
  // stored, and `check_access` then refuses them for want of a kept entry.
  if (capability.local) entries.push_back(entry(AccessContext::Kind::Local));
  for (const std::string& text : capability.remote_origins) {
    OV_TRY(origin, OriginPattern::compile(text));
    AccessEntry e = entry(AccessContext::Kind::Remote);
    e.context.origin.emplace(std::move(origin));
    entries.push_back(std::move(e));
  }

  AccessTable table;
  for (const std::string& key : expansion.allowed) table.m_allowed.emplace(key, entries);
  for (const std::string& key : expansion.denied) table.m_denied.emplace(key, entries);
  return table;
}

ov::Result<AdmittingEntries> AccessTable::check_access(std::string_view key, std::string_view window_label,
                                                       std::string_view webview_label,
                                                       const ov::PageOrigin& origin) const {
  // The page's address is parsed once; one that does not parse matches no remote origin.
  std::optional<PageAddress> address;
  if (origin.kind == ov::PageOrigin::Kind::Remote) {
    if (auto parsed = parse_page_address(origin.url)) address = std::move(*parsed);
  }
  const PageAddress* addr = address ? &*address : nullptr;

  // Denial comes first, so a key in both maps is refused wherever a denied entry's context
  // matches. Labels are not looked at here: a denial holds for every window of that origin.
  if (auto d = m_denied.find(key); d != m_denied.end()) {
    for (const AccessEntry& e : d->second)
      if (e.context.matches(origin.kind, addr)) return ov::fail(not_allowed_text(key));
  }
  auto a = m_allowed.find(key);
  if (a == m_allowed.end()) return ov::fail(not_allowed_text(key));
  AdmittingEntries kept;
  for (const AccessEntry& e : a->second) {
    if (!e.context.matches(origin.kind, addr)) continue;
    // Either label is enough. The kept pointers refer to entries inside `m_allowed`, so the result
    // must not outlive the table.
    if (any_matches(e.webviews, webview_label) || any_matches(e.windows, window_label)) kept.push_back(&e);
  }
  if (kept.empty()) return ov::fail(not_allowed_text(key));
  return kept;
}

bool AccessTable::admits(const ov::AccessRequest& r) const {
  return check_access(r.key, r.window_label, r.webview_label, r.origin).has_value();
}

}  // namespace orvel::config
