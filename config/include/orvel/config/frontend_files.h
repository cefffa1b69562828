// The shell's own front end as embedded at build time (library orvel_frontend_files,
// generated from the list in config/embedded_files.cmake).
#pragma once

#include "orvel/config/embedded_files.h"

namespace orvel::config {

const EmbeddedTable& frontend_table();
inline EmbeddedFileMap frontend_files() { return EmbeddedFileMap(frontend_table()); }

}  // namespace orvel::config
