// With no Secret Service on the session bus: every operation that needs the keyring
// reports it, and nothing else happens.
#include <gtest/gtest.h>

#include <variant>

#include "orvel/signin/keyring.h"
#include "orvel/signin/marker.h"
#include "orvel/signin/signout.h"
#include "signin/signin_refresh.h"
#include "signin/signin_tasks.h"
#include "support.h"

using namespace orvel::signin;
using namespace std::chrono_literals;
using nlohmann::json;
using signin_test::route;

namespace {

class NoVault : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_server = new signin_test::PlatformServer(); }
  static void TearDownTestSuite() { delete s_server; }
  void SetUp() override {
    ASSERT_TRUE(s_server->running());
    s_server->clear_requests();
  }
  SigninContext context() { return SigninContext{shared_keyring_ids(), m_scratch / "shared", 3s, s_server->client()}; }
  signin_test::ScratchDir m_scratch;
  static signin_test::PlatformServer* s_server;
};
signin_test::PlatformServer* NoVault::s_server = nullptr;

}  // namespace

TEST_F(NoVault, KeyringOperationsReportTheStoresError) {
  auto read = read_shared_record(shared_keyring_ids());
  ASSERT_TRUE(std::holds_alternative<VaultUnavailable>(read));
  EXPECT_FALSE(std::get<VaultUnavailable>(read).error.empty());
  EXPECT_FALSE(keyring_store(shared_keyring_ids(), "x"));
  EXPECT_FALSE(keyring_delete(shared_keyring_ids()));
}

TEST_F(NoVault, SignoutFailsWithoutSendingOrWriting) {
  auto removed = shared_signout(context());
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().word(), "no-vault");
  EXPECT_TRUE(s_server->requests().empty());
  EXPECT_EQ(read_signed_out_at(m_scratch / "shared"), 0);
  EXPECT_FALSE(signin_test::exists(m_scratch / "shared/device.lock"));
}

TEST_F(NoVault, MintCannotStoreAndRenewalCannotRead) {
  const std::string ticket = "ticket-0123456789abc";
  s_server->set_routes(
      {{"/api/sso/ticket", route(200, json{{"ticket", ticket}}.dump())},
       {"/api/sso/client-session",
        route(200, json{{"user", {{"id", "u"}}}, {"token", "t"}, {"refreshToken", "refresh-0123456789"}}.dump())}});
  std::expected<bool, SigninError> mint;
  const std::string log = signin_test::capture_stderr([&] {
    mint = orvel::signin_mint_task(context(), "access-0123456789");
    orvel::run_start_signin_refresh(context());
  });
  ASSERT_FALSE(mint);
  EXPECT_EQ(mint.error().word(), "no-vault");
  EXPECT_EQ(log, "[orvel-signin] mint: no-vault\n[orvel-signin] start: own sign-in (no-vault)\n");
  EXPECT_EQ(s_server->requests().size(), 2u);  // the mint's two calls; the renewal made none
}
