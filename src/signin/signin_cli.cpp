// The command-line sign-in options: answered without any window, framework or GTK.
#include <cstdio>
#include <string_view>
#include <variant>

#include "orvel/signin/context.h"
#include "orvel/signin/directory.h"
#include "orvel/signin/keyring.h"
#include "orvel/signin/signout.h"
#include "signin/signin_start.h"

namespace orvel {
namespace {

void print_line(std::FILE* stream, const std::string& text) {
  std::fputs((text + "\n").c_str(), stream);
  std::fflush(stream);
}

}  // namespace

std::optional<int> handle_signin_options(int argc, char** argv) {
  bool state = false;
  bool signout = false;
  for (int i = 0; i < argc; ++i) {
    if (argv[i] == nullptr) continue;
    const std::string_view arg(argv[i]);
    state = state || arg == "--orvel-signin-state";
    signout = signout || arg == "--orvel-signout";
  }
  if (state) {
    const auto ctx = signin::make_signin_context(signin::shared_signin_dir());
    const bool signed_in = std::holds_alternative<signin::SharedRecord>(signin::read_shared_record(ctx.ids));
    print_line(stdout, signed_in ? "shared sign-in: signed in" : "shared sign-in: signed out");
    return 0;
  }
  if (signout) {
    const auto ctx = signin::make_signin_context(signin::shared_signin_dir());
    auto removed = signin::shared_signout(ctx);
    if (!removed) {
      print_line(stderr, "shared sign-in: sign-out failed (" + removed.error().word() + ")");
      return 2;
    }
    print_line(stdout,
               *removed ? "shared sign-in: signed out (record removed)" : "shared sign-in: signed out (no record)");
    return 0;
  }
  return std::nullopt;
}

}  // namespace orvel
