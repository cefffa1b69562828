// Process entry: the application context, the command-line sign-in options, the webview
// engine's environment, the start address and title, then the main loop.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "main/app_context.h"
#include "main/program.h"
#include "main/registry.h"
#include "main/setup.h"
#include "main/start_config.h"
#include "ov/application.h"
#include "signin/signin_start.h"

namespace orvel {
namespace {

struct ContextBuild {
  std::optional<ov::AppContext> context;
};

void* build_context(void* data) {
  auto* build = static_cast<ContextBuild*>(data);
  build->context = orvel::make_app_context();
  return nullptr;
}

void set_env_flag(const char* name) { setenv(name, "1", 1); }

}  // namespace

int program_main(int argc, char** argv, std::function<void(ov::AppHandle)> after_setup) {
  // The context is built on a thread with a large stack, and joined at once.
  ContextBuild build;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
  pthread_t thread;
  if (int err = pthread_create(&thread, &attr, build_context, &build); err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(err));
    return 101;
  }
  pthread_attr_destroy(&attr);
  pthread_join(thread, nullptr);
  if (!build.context) {
    std::fprintf(stderr, "the generated application context failed during creation\n");
    return 101;
  }

  // The command-line sign-in options are answered here, before any window exists.
  if (auto status = orvel::handle_signin_options(argc, argv)) return *status;

  for (const char* name : {"WEBKIT_DISABLE_DMABUF_RENDERER", "WEBKIT_DISABLE_COMPOSITING_MODE"})
    if (!std::getenv(name)) set_env_flag(name);

  orvel::StartConfig config{orvel::locale_app_title(), orvel::choose_start_url(argc, argv)};

  ov::AppSetup app;
  app.context = std::move(*build.context);
  app.context.shell_events = orvel::shell_events();
  app.handler = orvel::invoke_handler;
  app.setup = [config = std::move(config), after_setup = std::move(after_setup)](ov::AppHandle handle) mutable {
    auto done = orvel::setup_app(handle, std::move(config));
    if (done && after_setup) after_setup(handle);
    return done;
  };
  auto result = ov::run_application(std::move(app));
  if (!result) {
    std::fprintf(stderr, "error while running orvel desktop shell: %s\n", result.error().c_str());
    return 101;
  }
  return *result;
}

}  // namespace orvel
