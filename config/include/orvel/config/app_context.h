// The application context: everything the framework is told about the
// application, put together once at start by build_app_context.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "orvel/config/access_table.h"
#include "orvel/config/embedded_files.h"
#include "orvel/config/identity.h"
#include "orvel/config/manifests.h"
#include "orvel/config/window_icon.h"
#include "ov/context.h"
#include "ov/result.h"

namespace orvel::config {

// The members in their fixed order. The global API script belongs to the framework,
// which injects its own; the configuration only asks for it (with_global_api).
struct AppContextRecord {
  BuiltinConfig config;
  std::unique_ptr<const EmbeddedFileMap> embedded_files;
  std::span<const uint8_t, kWindowIconBytes> default_window_icon;
  // No application icon.
  PackageIdentity package;
  ManifestTable manifests;
  AccessTable access;
};

// Moves the map in; reads no file, no environment and no argument. Fails only when a
// built-in text (the version, a pattern) does not parse, which a test rules out.
ov::Result<AppContextRecord> build_app_context(EmbeddedFileMap files);

// The framework's view of the record: identity, `asset` from the file map, `admits`
// from the access table, the window icon. The closures share ownership of the record.
ov::AppContext to_framework_context(std::shared_ptr<const AppContextRecord> record);

}  // namespace orvel::config
