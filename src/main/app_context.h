#pragma once

#include "ov/context.h"

namespace orvel {

// The built-in configuration, permissions and embedded files, as the framework takes them.
ov::AppContext make_app_context();

}  // namespace orvel
