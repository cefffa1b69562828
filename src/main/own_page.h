// Whether the calling page is the application's own front end.
#pragma once

#include "ov/command.h"
#include "ov/window.h"

namespace orvel {

// Label "main" and either the embedded pages or an https page on the built-in start
// address's host. Every error counts as a foreign page.
bool is_own_page(const ov::Window& window);
bool is_own_page(const ov::CommandCall& call);

}  // namespace orvel
