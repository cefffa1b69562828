// What the shared sign-in operations that touch the keyring, the lock or the network
// are given, and how their failures are reported.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "orvel/signin/http.h"
#include "orvel/signin/keyring.h"

namespace orvel::signin {

inline constexpr std::chrono::seconds kLockTimeout{3};

struct SigninContext {
  KeyringIds ids;
  std::string dir;
  std::chrono::nanoseconds lock_timeout;
  HttpClient client;
};

// The shared identity, the given directory, the 3 s lock time-out and a new client.
SigninContext make_signin_context(std::string dir);

struct SigninError {
  enum class Kind { Busy = 0, Refused = 1, NoVault = 2, Other = 3 };
  Kind kind;
  std::string text;  // Other only

  static SigninError busy() { return {Kind::Busy, {}}; }
  static SigninError refused() { return {Kind::Refused, {}}; }
  static SigninError no_vault() { return {Kind::NoVault, {}}; }
  static SigninError other(std::string text) { return {Kind::Other, std::move(text)}; }

  // "busy", "refused", "no-vault", or the text of Other.
  std::string word() const;
};

}  // namespace orvel::signin
