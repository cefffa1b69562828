/*
 * Assembles the application's record from the built-in parts, then exposes it to the framework as
 * plain values and two callbacks. A failure in any fallible step returns the error instead of a
 * partly filled record.
 */
#include "orvel/config/app_context.h"

namespace orvel::config {

ov::Result<AppContextRecord> build_app_context(EmbeddedFileMap files) {
  AppContextRecord r{
      .config = builtin_config(),
      .embedded_files = std::make_unique<const EmbeddedFileMap>(std::move(files)),
      .default_window_icon = builtin_window_icon(),
      .package = {},
      .manifests = {},
      .access = {},
  };
  OV_TRY(package, package_identity());
  r.package = std::move(package);
  r.manifests = build_manifest_table();
  // The manifests must be in place before this call: against an empty table the capability's
  // references would name nothing and the resolution would fail.
  OV_TRY(access, AccessTable::resolve(app_capability(), r.manifests));
  r.access = std::move(access);
  return r;
}

ov::AppContext to_framework_context(std::shared_ptr<const AppContextRecord> record) {
  ov::AppContext c;
  c.product_name = record->config.product_name;
  c.version = record->config.version;
  c.identifier = record->config.identifier;
  c.window_icon_rgba = record->default_window_icon;
  c.window_icon_size = kWindowIconSize;
  c.asset = [record](std::string_view key) { return record->embedded_files->get(key); };
  c.admits = [record](const ov::AccessRequest& request) { return record->access.admits(request); };
  return c;
}

}  // namespace orvel::config
