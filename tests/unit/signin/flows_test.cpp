// Against the real keyring (gnome-keyring on a private session bus, see
// tests/support/with-keyring.sh) and the loopback platform: the keyring entry, sign-out
// everywhere, the sign-in tasks and the start-time renewal with their log lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <variant>

#include "keyring_support.h"
#include "orvel/signin/keyring.h"
#include "orvel/signin/lock.h"
#include "orvel/signin/marker.h"
#include "orvel/signin/signout.h"
#include "signin/signin_refresh.h"
#include "signin/signin_seen.h"
#include "signin/signin_tasks.h"
#include "support.h"

using namespace orvel::signin;
using namespace std::chrono_literals;
using nlohmann::json;
using signin_test::route;

namespace {

// Test credentials; compared, never printed.
const std::string kUser = "user-42";
const std::string kRefresh = "refresh-0123456789/+=";
const std::string kAccess = "access-0123456789";
const std::string kTicket = "ticket-0123456789abc";
const std::string kNewRefresh = "refresh-new-0123456789";
const std::string kNewAccess = "access-new-0123456789";

std::string record_text(const std::string& user, const std::string& refresh) {
  return shared_record_to_json(SharedRecord{1, user, refresh, 7});
}

std::optional<SharedRecord> stored_record() {
  auto read = read_shared_record(shared_keyring_ids());
  if (auto* r = std::get_if<SharedRecord>(&read)) return *r;
  return std::nullopt;
}

json ticket_route(int status, const std::string& body, const std::string& access = kAccess) {
  return route(status, body, {{"authorization", "Bearer " + access}, {"body", R"({"panel":"ulvo-desktop"})"}});
}
json session_route(int status, const std::string& body) {
  return route(status, body, {{"authorization", nullptr}, {"body", R"({"ticket":")" + kTicket + "\"}"}});
}
std::string session_body(const std::string& user, const std::string& refresh) {
  return json{{"user", {{"id", user}}}, {"token", "t"}, {"refreshToken", refresh}}.dump();
}
const std::string kTicketReply = R"({"ticket":")" + kTicket + "\"}";

// No credential of the test reaches a log line.
void expect_no_secrets(const std::string& log) {
  for (const std::string* s : {&kUser, &kRefresh, &kAccess, &kTicket, &kNewRefresh, &kNewAccess})
    EXPECT_EQ(log.find(*s), std::string::npos) << "a credential reached the log";
}

class Flows : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_server = new signin_test::PlatformServer(); }
  static void TearDownTestSuite() { delete s_server; }
  void SetUp() override {
    ASSERT_TRUE(s_server->running()) << "the test server did not start";
    ASSERT_TRUE(keyring_delete(shared_keyring_ids())) << "the test keyring is not reachable";
    s_server->clear_requests();
    s_server->set_routes(json::object());
  }
  void TearDown() override { (void)keyring_delete(shared_keyring_ids()); }

  SigninContext context(std::chrono::nanoseconds lock_timeout = 3s) {
    return SigninContext{shared_keyring_ids(), dir(), lock_timeout, s_server->client()};
  }
  std::string dir() const { return m_scratch / "shared"; }
  void plant_fresh_lock() {
    ::mkdir(dir().c_str(), 0700);
    signin_test::write_file(dir() + "/device.lock", "1\n");
  }
  signin_test::PlatformServer& server() { return *s_server; }
  size_t request_count() { return server().requests().size(); }
  void expect_clean_requests() {
    for (const auto& r : server().requests())
      EXPECT_TRUE(r.mismatch.empty()) << r.path << " " << ::testing::PrintToString(r.mismatch);
  }

  signin_test::ScratchDir m_scratch;
  static signin_test::PlatformServer* s_server;
};
signin_test::PlatformServer* Flows::s_server = nullptr;

}  // namespace

// ---- The keyring entry -------------------------------------------------------------

TEST_F(Flows, StoreKeepsOneItemThatOtherClientsFind) {
  ASSERT_TRUE(keyring_store(shared_keyring_ids(), record_text(kUser, kRefresh)));
  ASSERT_TRUE(keyring_store(shared_keyring_ids(), record_text(kUser, kNewRefresh)));
  EXPECT_EQ(signin_test::count_shared_items(), 1);
  auto r = stored_record();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->refresh_token == kNewRefresh);
  // Found by the attributes the maker's other applications use.
  auto lookup = signin_test::run(
      {"secret-tool", "lookup", "service", "io.orvel.desktop.signin", "username", "shared", "target", "default"});
  EXPECT_EQ(lookup.status, 0);
  EXPECT_TRUE(lookup.out == record_text(kUser, kNewRefresh));
}

TEST_F(Flows, AnotherApplicationsItemIsReadAndReplacedInPlace) {
  ASSERT_TRUE(signin_test::store_foreign_item(record_text(kUser, kRefresh), "other-client"));
  auto r = stored_record();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->user_id.size(), kUser.size());
  ASSERT_TRUE(keyring_store(shared_keyring_ids(), record_text(kUser, kNewRefresh)));
  EXPECT_EQ(signin_test::count_shared_items(), 1);
  r = stored_record();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->refresh_token == kNewRefresh);
}

TEST_F(Flows, UnreadableSecretsAreNoRecordAndDeleteAlwaysSucceeds) {
  EXPECT_TRUE(std::holds_alternative<NoRecord>(read_shared_record(shared_keyring_ids())));
  for (const std::string& text : {std::string("not json"), std::string("{\"v\":2}"),
                                  std::string("[2,\"u\",\"") + kRefresh + "\",0]", std::string("\xFF\xFE")}) {
    ASSERT_TRUE(signin_test::store_foreign_item(text, "other-client"));
    EXPECT_TRUE(std::holds_alternative<NoRecord>(read_shared_record(shared_keyring_ids())));
    ASSERT_TRUE(keyring_delete(shared_keyring_ids()));
  }
  EXPECT_TRUE(keyring_delete(shared_keyring_ids()));
  EXPECT_EQ(signin_test::count_shared_items(), 0);
}

// ---- Sign-out everywhere ------------------------------------------------------------

TEST_F(Flows, SignoutWithoutRecordSendsNothingAndAdvancesTheMarker) {
  const int64_t before = now_unix_millis();
  auto removed = shared_signout(context());
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);
  EXPECT_EQ(request_count(), 0u);
  EXPECT_GE(read_signed_out_at(dir()), before);
  EXPECT_FALSE(signin_test::exists(dir() + "/device.lock"));
}

TEST_F(Flows, SignoutRemovesAnInvalidSecretWithoutARequest) {
  ASSERT_TRUE(signin_test::store_foreign_item("{\"v\":1}", "other-client"));
  auto removed = shared_signout(context());
  ASSERT_TRUE(removed);
  EXPECT_FALSE(*removed);
  EXPECT_EQ(request_count(), 0u);
  EXPECT_EQ(signin_test::count_shared_items(), 0);
}

TEST_F(Flows, SignoutLogsOutTheRecordEverywhere) {
  ASSERT_TRUE(keyring_store(shared_keyring_ids(), record_text(kUser, kRefresh)));
  server().set_routes(
      {{"/api/auth/logout", route(204, "", {{"body", R"({"everywhere":true,"refreshToken":")" + kRefresh + "\"}"}})}});
  auto removed = shared_signout(context());
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  ASSERT_EQ(request_count(), 1u);
  expect_clean_requests();
  EXPECT_EQ(signin_test::count_shared_items(), 0);
  EXPECT_GT(read_signed_out_at(dir()), 0);
}

TEST_F(Flows, SignoutGoesOnWhenThePlatformIsUnreachable) {
  ASSERT_TRUE(keyring_store(shared_keyring_ids(), record_text(kUser, kRefresh)));
  SigninContext ctx{shared_keyring_ids(), dir(), 3s, server().unreachable_client()};
  auto removed = shared_signout(ctx);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  EXPECT_FALSE(stored_record());
  EXPECT_GT(read_signed_out_at(dir()), 0);
}

TEST_F(Flows, MarkerStrictlyGrows) {
  auto shared = SharedDir::open(dir(), DirCreate::IfMissing);
  ASSERT_TRUE(shared);
  const int64_t future = now_unix_millis() + 86'400'000;
  ASSERT_EQ(write_signed_out_at(*shared, future), 0);
  ASSERT_TRUE(shared_signout(context()));
  EXPECT_EQ(read_signed_out_at(dir()), future + 1);
  ASSERT_TRUE(shared_signout(context()));
  EXPECT_EQ(read_signed_out_at(dir()), future + 2);
  // At the largest value the marker stays there instead of wrapping round.
  ASSERT_EQ(write_signed_out_at(*shared, std::numeric_limits<int64_t>::max()), 0);
  ASSERT_TRUE(shared_signout(context()));
  EXPECT_EQ(read_signed_out_at(dir()), std::numeric_limits<int64_t>::max());
}

TEST_F(Flows, SignoutIsBusyWhileAnotherProcessHoldsTheLock) {
  ASSERT_TRUE(keyring_store(shared_keyring_ids(), record_text(kUser, kRefresh)));
  plant_fresh_lock();
  auto removed = shared_signout(context(300ms));
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error().word(), "busy");
  EXPECT_TRUE(stored_record());
  EXPECT_EQ(read_signed_out_at(dir()), 0);
  EXPECT_EQ(request_count(), 0u);
}

// ---- The sign-in tasks ---------------------------------------------------------------

TEST_F(Flows, MintStoresTheSharedRecord) {
  server().set_routes({{"/api/sso/ticket", ticket_route(200, kTicketReply)},
                       {"/api/sso/client-session", session_route(200, session_body(kUser, kRefresh))}});
  std::expected<bool, SigninError> result;
  const std::string log = signin_test::capture_stderr([&] { result = orvel::signin_mint_task(context(), kAccess); });
  ASSERT_TRUE(result);
  EXPECT_TRUE(*result);
  EXPECT_EQ(log, "[orvel-signin] mint: shared record written\n");
  expect_no_secrets(log);
  ASSERT_EQ(request_count(), 2u);
  expect_clean_requests();
  auto r = stored_record();
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->user_id == kUser && r->refresh_token == kRefresh);
  EXPECT_FALSE(signin_test::exists(dir() + "/device.lock"));
}

TEST_F(Flows, MintSendsTheAccessTokenAsReceived) {
  // Blanks inside the header value travel as they are (HTTP itself drops trailing ones).
  const std::string padded = "  " + kAccess;
  server().set_routes({{"/api/sso/ticket", ticket_route(200, kTicketReply, padded)},
                       {"/api/sso/client-session", session_route(200, session_body(kUser, kRefresh))}});
  std::expected<bool, SigninError> result;
  (void)signin_test::capture_stderr([&] { result = orvel::signin_mint_task(context(), padded); });
  EXPECT_TRUE(result);
  expect_clean_requests();
}

TEST_F(Flows, MintAndShareFailureWords) {
  ASSERT_TRUE(keyring_store(shared_keyring_ids(), record_text(kUser, kRefresh)));
  struct Case {
    const char* what;
    json routes;
    std::string word;
    size_t requests;
  };
  const std::string long_user(65, 'u');
  const Case cases[] = {
      {"ticket refused", {{"/api/sso/ticket", ticket_route(403, "")}}, "refused", 1},
      {"ticket failed", {{"/api/sso/ticket", ticket_route(500, kTicketReply)}}, "unavailable", 1},
      {"no ticket", {{"/api/sso/ticket", ticket_route(200, "{}")}}, "bad-reply", 1},
      {"exchange refused",
       {{"/api/sso/ticket", ticket_route(200, kTicketReply)}, {"/api/sso/client-session", session_route(401, "")}},
       "refused",
       2},
      {"user id too long",
       {{"/api/sso/ticket", ticket_route(200, kTicketReply)},
        {"/api/sso/client-session", session_route(200, session_body(long_user, kNewRefresh))}},
       "no-vault",
       2},
      {"empty refresh token",
       {{"/api/sso/ticket", ticket_route(200, kTicketReply)},
        {"/api/sso/client-session", session_route(200, session_body(kUser, ""))}},
       "no-vault",
       2},
  };
  for (const auto& c : cases) {
    server().clear_requests();
    server().set_routes(c.routes);
    std::expected<bool, SigninError> result;
    const std::string log = signin_test::capture_stderr([&] { result = orvel::signin_mint_task(context(), kAccess); });
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().word(), c.word) << c.what;
    EXPECT_EQ(log, "[orvel-signin] mint: " + c.word + "\n") << c.what;
    expect_no_secrets(log);
    EXPECT_EQ(request_count(), c.requests) << c.what;
    expect_clean_requests();
    // A refused sign-in leaves the existing record in place.
    auto r = stored_record();
    ASSERT_TRUE(r) << c.what;
    EXPECT_TRUE(r->refresh_token == kRefresh) << c.what;
  }
  // The platform out of reach.
  SigninContext offline{shared_keyring_ids(), dir(), 3s, server().unreachable_client()};
  std::expected<bool, SigninError> result;
  (void)signin_test::capture_stderr([&] { result = orvel::signin_mint_task(offline, kAccess); });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().word(), "unavailable");
}

TEST_F(Flows, BlankTokenOrTicketFailsBeforeAnyLockOrRequest) {
  std::expected<bool, SigninError> mint, share;
  const std::string log = signin_test::capture_stderr([&] {
    mint = orvel::signin_mint_task(context(), " \t\xE2\x80\x83");
    share = orvel::signin_adopt_task(context(), "");
  });
  ASSERT_FALSE(mint);
  ASSERT_FALSE(share);
  EXPECT_EQ(mint.error().word(), "bad-token");
  EXPECT_EQ(share.error().word(), "bad-ticket");
  EXPECT_EQ(log, "[orvel-signin] mint: bad-token\n[orvel-signin] adopt: bad-ticket\n");
  EXPECT_EQ(request_count(), 0u);
  EXPECT_FALSE(signin_test::exists(dir()));
}

TEST_F(Flows, ShareExchangesTheTicketDirectly) {
  server().set_routes({{"/api/sso/client-session", session_route(200, session_body(kUser, kRefresh))}});
  std::expected<bool, SigninError> result;
  const std::string log = signin_test::capture_stderr([&] { result = orvel::signin_adopt_task(context(), kTicket); });
  ASSERT_TRUE(result);
  EXPECT_EQ(log, "[orvel-signin] adopt: shared record written\n");
  ASSERT_EQ(request_count(), 1u);
  expect_clean_requests();
  EXPECT_TRUE(stored_record());
}

TEST_F(Flows, TasksAreBusyWhileAnotherProcessHoldsTheLock) {
  plant_fresh_lock();
  std::expected<bool, SigninError> mint, share, forget;
  const std::string log = signin_test::capture_stderr([&] {
    mint = orvel::signin_mint_task(context(200ms), kAccess);
    share = orvel::signin_adopt_task(context(200ms), kTicket);
    forget = orvel::signin_forget_task(context(200ms));
  });
  for (auto* r : {&mint, &share, &forget}) {
    ASSERT_FALSE(*r);
    EXPECT_EQ(r->error().word(), "busy");
  }
  EXPECT_EQ(log, "[orvel-signin] mint: busy\n[orvel-signin] adopt: busy\n[orvel-signin] forget: busy\n");
  EXPECT_EQ(request_count(), 0u);
}

TEST_F(Flows, ForgetLogsWhatItRemoved) {
  ASSERT_TRUE(keyring_store(shared_keyring_ids(), record_text(kUser, kRefresh)));
  server().set_routes({{"/api/auth/logout", route(200, "{}")}});
  std::expected<bool, SigninError> first, second;
  const std::string log = signin_test::capture_stderr([&] {
    first = orvel::signin_forget_task(context());
    second = orvel::signin_forget_task(context());
  });
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(*first);
  EXPECT_FALSE(*second);
  EXPECT_EQ(log, "[orvel-signin] forget: record removed\n[orvel-signin] forget: no record\n");
}

// ---- The start-time renewal --------------------------------------------------------

namespace {

json refresh_route(int status, const std::string& body) {
  return route(status, body, {{"authorization", nullptr}, {"body", R"({"refreshToken":")" + kRefresh + "\"}"}});
}
const std::string kRefreshReply = json{{"token", kNewAccess}, {"refreshToken", kNewRefresh}}.dump();

}  // namespace

TEST_F(Flows, RenewalOutcomes) {
  struct Case {
    const char* what;
    json routes;
    const char* line;
    enum { Kept, Renewed, Deleted } record;
  };
  const Case cases[] = {
      {"success",
       {{"/api/auth/refresh", refresh_route(200, kRefreshReply)},
        {"/api/sso/ticket", ticket_route(200, kTicketReply, kNewAccess)}},
       "start: shared session \u2192 ticket hand-off",
       Case::Renewed},
      {"refresh refused",
       {{"/api/auth/refresh", refresh_route(401, "")}},
       "start: own sign-in (refused)",
       Case::Deleted},
      {"refresh forbidden",
       {{"/api/auth/refresh", refresh_route(403, "")}},
       "start: own sign-in (refused)",
       Case::Deleted},
      {"refresh failed",
       {{"/api/auth/refresh", refresh_route(500, kRefreshReply)}},
       "start: own sign-in (offline)",
       Case::Kept},
      {"no refresh token",
       {{"/api/auth/refresh", refresh_route(200, json{{"token", kNewAccess}}.dump())}},
       "start: own sign-in (offline)",
       Case::Kept},
      {"not json", {{"/api/auth/refresh", refresh_route(200, "<html>")}}, "start: own sign-in (offline)", Case::Kept},
      {"short new token",
       {{"/api/auth/refresh", refresh_route(200, json{{"token", kNewAccess}, {"refreshToken", "short"}}.dump())}},
       "start: own sign-in (no-vault)",
       Case::Kept},
      {"mint forbidden",
       {{"/api/auth/refresh", refresh_route(200, kRefreshReply)},
        {"/api/sso/ticket", ticket_route(403, "", kNewAccess)}},
       "start: own sign-in (refused)",
       Case::Deleted},
      {"mint failed",
       {{"/api/auth/refresh", refresh_route(200, kRefreshReply)},
        {"/api/sso/ticket", ticket_route(502, "", kNewAccess)}},
       "start: own sign-in (offline)",
       Case::Renewed},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(keyring_store(shared_keyring_ids(), record_text(kUser, kRefresh)));
    server().clear_requests();
    server().set_routes(c.routes);
    const int64_t before = now_unix_millis();
    const std::string log = signin_test::capture_stderr([&] { orvel::run_start_signin_refresh(context()); });
    EXPECT_EQ(log, std::string("[orvel-signin] ") + c.line + "\n") << c.what;
    expect_no_secrets(log);
    expect_clean_requests();
    auto r = stored_record();
    switch (c.record) {
      case Case::Kept:
        ASSERT_TRUE(r) << c.what;
        EXPECT_TRUE(r->refresh_token == kRefresh && r->updated_at == 7) << c.what;
        break;
      case Case::Renewed:
        ASSERT_TRUE(r) << c.what;
        EXPECT_TRUE(r->user_id == kUser && r->refresh_token == kNewRefresh) << c.what;
        EXPECT_GE(r->updated_at, before) << c.what;
        break;
      case Case::Deleted:
        EXPECT_FALSE(r) << c.what;
        break;
    }
    EXPECT_FALSE(signin_test::exists(dir() + "/device.lock")) << c.what;
  }
}

TEST_F(Flows, RenewalOfflineWhenThePlatformStallsOrIsUnreachable) {
  ASSERT_TRUE(keyring_store(shared_keyring_ids(), record_text(kUser, kRefresh)));
  server().set_routes({{"/api/auth/refresh", signin_test::stalled_route("headers")}});
  SigninContext stalled{shared_keyring_ids(), dir(), 3s, server().client(700ms)};
  SigninContext unreachable{shared_keyring_ids(), dir(), 3s, server().unreachable_client()};
  const std::string log = signin_test::capture_stderr([&] {
    orvel::run_start_signin_refresh(stalled);
    orvel::run_start_signin_refresh(unreachable);
  });
  EXPECT_EQ(log, "[orvel-signin] start: own sign-in (offline)\n[orvel-signin] start: own sign-in (offline)\n");
  EXPECT_TRUE(stored_record());
}

TEST_F(Flows, RenewalWithoutRecordMakesNoCallButTakesTheLock) {
  const std::string log = signin_test::capture_stderr([&] { orvel::run_start_signin_refresh(context()); });
  EXPECT_EQ(log, "[orvel-signin] start: own sign-in (no-record)\n");
  EXPECT_EQ(request_count(), 0u);
  struct stat st {};
  EXPECT_EQ(::stat(dir().c_str(), &st), 0);  // the lock was taken there, and released
  EXPECT_FALSE(signin_test::exists(dir() + "/device.lock"));
}

TEST_F(Flows, RenewalBusyStillNotesTheMarker) {
  ASSERT_TRUE(keyring_store(shared_keyring_ids(), record_text(kUser, kRefresh)));
  plant_fresh_lock();
  signin_test::write_file(dir() + "/signed-out-at", "123456\n");
  orvel::signed_out_at_seen() = 5;
  const std::string log = signin_test::capture_stderr([&] { orvel::run_start_signin_refresh(context(200ms)); });
  EXPECT_EQ(log, "[orvel-signin] start: own sign-in (busy)\n");
  EXPECT_EQ(orvel::signed_out_at_seen().load(), 123456);
  EXPECT_EQ(request_count(), 0u);
  EXPECT_TRUE(stored_record());
}
