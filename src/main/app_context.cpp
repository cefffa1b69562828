#include "main/app_context.h"

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "orvel/config/app_context.h"
#include "orvel/config/frontend_files.h"

namespace orvel {

ov::AppContext make_app_context() {
  auto record = config::build_app_context(config::frontend_files());
  if (!record) {
    // The built-in texts always parse; a failure here is a broken build.
    std::fprintf(stderr, "the generated application context failed during creation: %s\n", record.error().c_str());
    std::exit(101);
  }
  return config::to_framework_context(std::make_shared<const config::AppContextRecord>(std::move(*record)));
}

}  // namespace orvel
