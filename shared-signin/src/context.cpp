/*
 * Bundles what a sign-in call needs into one context and turns sign-in errors into short words.
 */
#include "orvel/signin/context.h"

namespace orvel::signin {

SigninContext make_signin_context(std::string dir) {
  return SigninContext{shared_keyring_ids(), std::move(dir), kLockTimeout, build_signin_http_client()};
}

std::string SigninError::word() const {
  switch (kind) {
    case Kind::Busy:
      return "busy";
    case Kind::Refused:
      return "refused";
    case Kind::NoVault:
      return "no-vault";
    case Kind::Other:
      break;
  }
  // Only Other gets here, so its word is the stored text.
  return text;
}

}  // namespace orvel::signin
