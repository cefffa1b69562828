// Process entry: the application context, the command-line sign-in options, the webview
// engine's environment, the start address and title, then the main loop.
#include <cstdlib>
#include <future>
#include <optional>

#include "main/app_context.h"
#include "main/program.h"
#include "main/registry.h"
#include "main/setup.h"
#include "main/start_config.h"
#include "orvel/base/log.h"
#include "orvel/base/thread.h"
#include "ov/application.h"
#include "signin/signin_start.h"

namespace orvel {
namespace {

void set_env_flag(const char* name) { setenv(name, "1", 1); }

}  // namespace

int program_main(int argc, char** argv, std::function<void(ov::AppHandle)> after_setup) {
  // The context is built on a thread with a large stack, and waited for at once. The thread
  // owns the promise, so it is done with it once the value is set.
  std::promise<std::optional<ov::AppContext>> building;
  auto built = building.get_future();
  auto started = base::start_thread(
      [building = std::move(building)]() mutable { building.set_value(orvel::make_app_context()); }, 8 * 1024 * 1024);
  if (!started) {
    base::log_line("unable to create thread with 8MiB stack: " + started.error());
    return 101;
  }
  std::optional<ov::AppContext> context = built.get();
  if (!context) {
    base::log_line("the generated application context failed during creation");
    return 101;
  }

  // The command-line sign-in options are answered here, before any window exists.
  if (auto status = orvel::handle_signin_options(argc, argv)) return *status;

  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"})
    if (!std::getenv(name)) set_env_flag(name);

  orvel::StartConfig config{orvel::locale_app_title(), orvel::choose_start_url(argc, argv)};

  ov::AppSetup app;
  app.context = std::move(*context);
  app.context.shell_events = orvel::shell_events();
  app.handler = orvel::invoke_handler;
  app.setup = [config = std::move(config), after_setup = std::move(after_setup)](ov::AppHandle handle) mutable {
    auto done = orvel::setup_app(handle, std::move(config));
    if (done && after_setup) after_setup(handle);
    return done;
  };
  auto result = ov::run_application(std::move(app));
  if (!result) {
    base::log_line("error while running orvel desktop shell: " + result.error());
    return 101;
  }
  return *result;
}

}  // namespace orvel
