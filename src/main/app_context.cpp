#include "main/app_context.h"

#include <cstdlib>
#include <memory>

#include "orvel/base/log.h"
#include "orvel/config/app_context.h"
#include "orvel/config/frontend_files.h"

namespace orvel {

ov::AppContext make_app_context() {
  auto record = config::build_app_context(config::frontend_files());
  if (!record) {
    // The built-in texts always parse; a failure here is a broken build.
    base::log_line("the generated application context failed during creation: " + record.error());
    std::exit(101);
  }
  return config::to_framework_context(std::make_shared<const config::AppContextRecord>(std::move(*record)));
}

}  // namespace orvel
