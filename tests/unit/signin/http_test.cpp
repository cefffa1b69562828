// The sign-in client against the loopback test server: request form, reply classes,
// time-outs, certificate checks and redirects.
#include <gtest/gtest.h>

#include <chrono>

#include "orvel/signin/platform.h"
#include "orvel/signin/testing.h"
#include "support.h"

using namespace orvel::signin;
using namespace std::chrono_literals;
using nlohmann::json;
using signin_test::PlatformServer;
using signin_test::route;
using signin_test::stalled_route;

namespace {

const std::string kAccess = "access-token-0123456789";
// Expected request body for minting a ticket, compared as text by the route below, so a change in
// the client's JSON output shows up as a mismatch on the recorded request.
const std::string kTicketBody = R"({"panel":"ulvo-desktop"})";

// One server serves the whole suite, so its routes and its request log outlive each test. SetUp
// empties the log before every test, which lets a test count requests from zero; routes are not
// reset there, so each test sets its own before its first call.
class HttpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { s_server = new PlatformServer(); }
  static void TearDownTestSuite() { delete s_server; }
  void SetUp() override {
    // A fatal failure in SetUp makes gtest skip the test body, so no test runs its calls against a
    // server that never came up.
    ASSERT_TRUE(s_server->running()) << "the test server did not start";
    s_server->clear_requests();
  }
  PlatformServer& server() { return *s_server; }
  static PlatformServer* s_server;
};
PlatformServer* HttpTest::s_server = nullptr;

// Answers the ticket path with the given status and body, and states the bearer header and JSON
// body the request must carry. A wrong request does not fail here; it is noted in that request's
// `mismatch`, which the test has to check afterwards.
json ticket_route(int status, const std::string& body) {
  return {{"/api/sso/ticket", route(status, body, {{"authorization", "Bearer " + kAccess}, {"body", kTicketBody}})}};
}

}  // namespace

TEST(HttpClientSettings, SigninClient) {
  const HttpClient client = build_signin_http_client();
  // The user agent is optional, so this must stop the test before the next line dereferences it.
  ASSERT_TRUE(client.settings().user_agent);
  EXPECT_EQ(*client.settings().user_agent, "OrvelDesktop-Signin/0.1.0");
  EXPECT_EQ(client.settings().connect_timeout, std::optional<std::chrono::milliseconds>(4000ms));
  EXPECT_EQ(client.settings().request_timeout, 8000ms);
  EXPECT_EQ(client.settings().body_timeout, 8000ms);
}

TEST_F(HttpTest, MintTicketReplyClasses) {
  struct Case {
    int status;
    std::string body;
    // Empty means the call must succeed.
    std::optional<SigninCallError> error;
  };
  // The status is judged before the body: 403 and 500 fail although their body holds a good
  // ticket, while 201 passes like 200. Within a success, the ticket must be a string of at least
  // 16 bytes, so "0123456789abcdef" passes, the same text less its last letter fails, and a
  // 19-digit number fails on its type. Unknown keys and outer spaces are accepted, but a second
  // JSON value after the first is not.
  const Case cases[] = {
      {200, R"({"ticket":"0123456789abcdef"})", std::nullopt},
      {201, R"( {"ticket":"0123456789abcdefXYZ","other":1} )", std::nullopt},
      {403, R"({"ticket":"0123456789abcdef"})", SigninCallError::Unauthorised},
      {401, "", SigninCallError::Unauthorised},
      {404, "", SigninCallError::RequestFailed},
      {500, R"({"ticket":"0123456789abcdef"})", SigninCallError::RequestFailed},
      {302, "", SigninCallError::RequestFailed},
      {200, R"({"ticket":"0123456789abcde"})", SigninCallError::BadReply},  // 15 bytes
      {200, R"({"ticket":1234567890123456789})", SigninCallError::BadReply},
      {200, "", SigninCallError::BadReply},
      {200, "<html><body>hello</body></html>", SigninCallError::BadReply},
      {200, R"({"ticket":"0123456789abcdef"} {})", SigninCallError::BadReply},
      {200, R"(["0123456789abcdef"])", SigninCallError::BadReply},
      // Nested past the reader's limit, however small.
      {200, R"({"ticket":"0123456789abcdef","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       SigninCallError::BadReply},
  };
  for (const auto& c : cases) {
    server().set_routes(ticket_route(c.status, c.body));
    auto ticket = mint_ticket(server().client(), kAccess);
    if (c.error) {
      ASSERT_FALSE(ticket) << c.status << " " << c.body;
      EXPECT_EQ(ticket.error(), *c.error) << c.status << " " << c.body;
    } else {
      ASSERT_TRUE(ticket) << c.status << " " << c.body;
      // A prefix check fits both good cases, the 16-byte ticket and the 19-byte one ending in XYZ.
      EXPECT_TRUE(ticket->starts_with("0123456789abcdef"));
    }
  }
  // Every request had the exact form: POST, JSON type, user agent, header and body.
  const auto requests = server().requests();
  // Changing routes keeps the log, so one entry per case shows that no failure was retried and the
  // 302 led to no second request.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (const auto& r : requests) {
    EXPECT_EQ(r.path, "/api/sso/ticket");
    EXPECT_TRUE(r.mismatch.empty()) << ::testing::PrintToString(r.mismatch);
  }
}

TEST_F(HttpTest, HeaderWithControlCharacterIsNeverSent) {
  // The route would hand out a good ticket, so a header that got through would turn the expected
  // failure into a success.
  server().set_routes(ticket_route(200, R"({"ticket":"0123456789abcdef"})"));
  // The last value needs its explicit length of 3: built from the literal alone, the string would
  // end at the NUL and become a plain, valid "a".
  for (std::string bad :
       {std::string("tok\nX-Injected: 1"), std::string("tok\r"), std::string("a\x7f"), std::string("a\0b", 3)}) {
    auto ticket = mint_ticket(server().client(), bad);
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), SigninCallError::RequestFailed);
  }
  // A tab is a valid header byte.
  EXPECT_TRUE(header_value_valid("a\tb"));
  // RequestFailed is also what a network fault gives; the empty log is what proves the call
  // stopped before sending.
  EXPECT_TRUE(server().requests().empty());
}

// A session needs a non-empty string as user id, plus a token and a refresh token. An empty
// refresh token is accepted, a null one is not. Every rejected reply here comes with status 200,
// so each must be a BadReply.
TEST_F(HttpTest, ExchangeTicketForSession) {
  const std::string body = R"({"ticket":"ticket-0123456789"})";
  struct Case {
    std::string reply;
    bool ok;
  };
  const Case cases[] = {
      {R"({"user":{"id":"u-1"},"token":"t","refreshToken":"r"})", true},
      {R"({"user":{"id":"u-1","name":"x"},"token":"t","refreshToken":""})", true},
      {R"({"user":{"id":42},"token":"t","refreshToken":"r"})", false},
      {R"({"user":{"id":""},"token":"t","refreshToken":"r"})", false},
      {R"({"user":"u-1","token":"t","refreshToken":"r"})", false},
      {R"({"user":{"id":"u-1"},"refreshToken":"r"})", false},
      {R"({"user":{"id":"u-1"},"token":"t","refreshToken":null})", false},
      {R"({"user":{"id":"u-1"},"token":"t","refreshToken":"r","x":)" + std::string(1000, '[') + std::string(1000, ']') +
           "}",
       false},
  };
  for (const auto& c : cases) {
    server().set_routes(
        {{"/api/sso/client-session", route(200, c.reply, {{"authorization", nullptr}, {"body", body}})}});
    auto session = exchange_ticket_for_session(server().client(), "ticket-0123456789");
    EXPECT_EQ(session.has_value(), c.ok) << c.reply;
    // Both branches check the actual result as well as the expected one, because the EXPECT above
    // lets the loop go on and reading the absent side of the result would be undefined.
    if (!c.ok && !session) {
      EXPECT_EQ(session.error(), SigninCallError::BadReply);
    }
    if (c.ok && session) {
      EXPECT_EQ(session->user_id, "u-1");
    }
  }
  for (const auto& r : server().requests()) EXPECT_TRUE(r.mismatch.empty()) << ::testing::PrintToString(r.mismatch);
}

TEST_F(HttpTest, StallBeforeHeadersFailsTheRequestStallInBodyIsABadReply) {
  server().set_routes({{"/api/sso/ticket", stalled_route("headers")}});
  // The clock spans both calls. Two time-outs of 800 ms come to about 1.6 s, well below the 6 s
  // bound, whereas a single fallback to 8 s would break it.
  const auto start = std::chrono::steady_clock::now();
  auto ticket = mint_ticket(server().client(800ms), kAccess);
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), SigninCallError::RequestFailed);

  // The headers and the start of the JSON arrive before the stall, so the status is already known
  // and the unfinished body is what fails.
  server().set_routes({{"/api/sso/ticket", stalled_route("body", R"({"ticket":"0123)")}});
  ticket = mint_ticket(server().client(800ms), kAccess);
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), SigninCallError::BadReply);
  // Each phase ends on its own time-out, not on the 8 s default nor much later.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 6s);
}

TEST_F(HttpTest, UntrustedCertificateAndUnreachableHostFail) {
  // A good ticket is on offer throughout, so a connection that wrongly went through would show up
  // as a success.
  server().set_routes(ticket_route(200, R"({"ticket":"0123456789abcdef"})"));
  auto ticket = mint_ticket(server().unreachable_client(), kAccess);
  ASSERT_FALSE(ticket);
  EXPECT_EQ(ticket.error(), SigninCallError::RequestFailed);

  // A certificate from a CA the client does not trust: the system's CAs, or another CA.
  signin_test::ScratchDir other;
  ASSERT_EQ(
      signin_test::run({std::string(OV_SIGNIN_SUPPORT_DIR) + "/make-test-ca.sh", other.path(), "other.invalid"}).status,
      0);
  for (const std::string& ca : {std::string(), other / "ca.pem"}) {
    // Starts from the production builder instead of the server's own ready client, so that the CA
    // can be chosen for each pass.
    auto client = build_signin_http_client();
    orvel::signin::testing::route_to_loopback(client, server().port(), ca);
    ticket = mint_ticket(client, kAccess);
    ASSERT_FALSE(ticket);
    EXPECT_EQ(ticket.error(), SigninCallError::RequestFailed);
  }
  // Covers all three calls: each ended before an HTTP request reached the server.
  EXPECT_TRUE(server().requests().empty());
}

TEST_F(HttpTest, RefreshAndLogoutBodies) {
  // The characters / + = must reach the server unescaped, since the expected bodies below contain
  // the token as it stands.
  const std::string refresh = "refresh-0123456789/+=";
  server().set_routes({
      {"/api/auth/refresh", route(200, R"({"token":"new-access","refreshToken":"new-refresh-0123456"})",
                                  {{"authorization", nullptr}, {"body", R"({"refreshToken":")" + refresh + "\"}"}})},
      {"/api/auth/logout",
       route(500, "",
             {{"authorization", nullptr}, {"body", R"({"everywhere":true,"refreshToken":")" + refresh + "\"}"}})},
  });
  auto renewed = refresh_session(server().client(), refresh);
  ASSERT_TRUE(renewed);
  EXPECT_TRUE(renewed->refresh_token == "new-refresh-0123456");
  // The route answers 500 and the test looks at no result; what counts is that the request went
  // out in the right form, and just once, as the total of two below shows.
  send_logout(server().client(), refresh);
  const auto requests = server().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/api/auth/logout");
  for (const auto& r : requests) EXPECT_TRUE(r.mismatch.empty()) << ::testing::PrintToString(r.mismatch);
}
