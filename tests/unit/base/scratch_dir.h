// A fixture with a private folder under /tmp, removed after the test.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace orvel::base::testing_support {

class ScratchDirTest : public testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/base-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    m_dir = tmpl;
  }
  void TearDown() override { std::filesystem::remove_all(m_dir); }

  std::string m_dir;
};

}  // namespace orvel::base::testing_support
