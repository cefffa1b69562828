// The command-line sign-in options of the real executable, against the test keyring.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <variant>

#include "orvel/signin/keyring.h"
#include "orvel/signin/marker.h"
#include "orvel/signin/record.h"
#include "signin/signin_start.h"
#include "support.h"

using namespace orvel::signin;
using signin_test::run;

namespace {

const std::string kProgram = OV_SIGNIN_PROGRAM;

class Cli : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(keyring_delete(shared_keyring_ids())) << "the test keyring is not reachable"; }
  void TearDown() override { (void)keyring_delete(shared_keyring_ids()); }
  void store_record() {
    ASSERT_TRUE(
        keyring_store(shared_keyring_ids(), shared_record_to_json(SharedRecord{1, "user-1", "refresh-0123456789", 1})));
  }
  bool has_record() { return std::holds_alternative<SharedRecord>(read_shared_record(shared_keyring_ids())); }
  signin_test::RunResult cli(std::vector<std::string> args,
                             std::map<std::string, std::optional<std::string>> env = {}) {
    args.insert(args.begin(), kProgram);
    env.emplace("ORVEL_SIGNIN_DIR", dir());
    return run(args, env);
  }
  std::string dir() const { return m_scratch / "shared"; }
  signin_test::ScratchDir m_scratch;
};

}  // namespace

TEST_F(Cli, SigninState) {
  for (const char* sw : {"1", "0"}) {
    auto r = cli({"--orvel-signin-state"}, {{"ORVEL_SHARED_SIGNIN", sw}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "shared sign-in: signed out\n");
    EXPECT_EQ(r.err, "");
  }
  store_record();
  for (const char* sw : {"1", "0"}) {
    auto r = cli({"some-word", "--orvel-signin-state"}, {{"ORVEL_SHARED_SIGNIN", sw}});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "shared sign-in: signed in\n");
  }
}

TEST_F(Cli, SignoutWithAndWithoutRecord) {
  store_record();
  auto r = cli({"--orvel-signout"}, {{"ORVEL_SHARED_SIGNIN", "0"}});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "shared sign-in: signed out (record removed)\n");
  EXPECT_EQ(r.err, "");
  EXPECT_FALSE(has_record());
  const int64_t first = read_signed_out_at(dir());
  EXPECT_GT(first, 0);

  r = cli({"x", "--orvel-signout", "--orvel-signout"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "shared sign-in: signed out (no record)\n");
  EXPECT_GT(read_signed_out_at(dir()), first);
}

TEST_F(Cli, BothOptionsOnlyReportTheState) {
  store_record();
  auto r = cli({"--orvel-signout", "--orvel-signin-state"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "shared sign-in: signed in\n");
  EXPECT_TRUE(has_record());
  EXPECT_EQ(read_signed_out_at(dir()), 0);
}

TEST_F(Cli, SignoutBusyWhileAnotherProcessHoldsTheLock) {
  store_record();
  ::mkdir(dir().c_str(), 0700);
  signin_test::write_file(dir() + "/device.lock", "1\n");
  auto r = cli({"--orvel-signout"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "shared sign-in: sign-out failed (busy)\n");
  EXPECT_TRUE(has_record());
}

TEST_F(Cli, KeyringUnavailable) {
  const std::map<std::string, std::optional<std::string>> no_bus = {
      {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}};
  auto r = cli({"--orvel-signin-state"}, no_bus);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "shared sign-in: signed out\n");
  r = cli({"--orvel-signout"}, no_bus);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "shared sign-in: sign-out failed (no-vault)\n");
}

TEST(CliOptions, OnlyWholeArgumentsCount) {
  for (std::vector<std::string> args : {std::vector<std::string>{"prog"},
                                        {"prog", "--orvel-signout=1"},
                                        {"prog", "--Orvel-signout"},
                                        {"prog", "--orvel-signou"},
                                        {"prog", "--orvel-signin-statex"},
                                        {"prog", "-orvel-signin-state"}}) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_FALSE(orvel::handle_signin_options(static_cast<int>(args.size()), argv.data()))
        << ::testing::PrintToString(args);
  }
}
