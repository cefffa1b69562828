// The page events' text is exactly what the JSON library would write for the same value.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "terminal/pty_event_text.h"

namespace orvel::terminal {
namespace {

TEST(PtyEventText, DataIsWrittenAsTheJsonLibraryWritesIt) {
  std::string every_control;
  for (int c = 0; c < 0x20; ++c) every_control += static_cast<char>(c);
  const std::vector<std::string> texts = {
      "",
      "plain text\r\n",
      every_control,
      "\x1b[1;31mred\x1b[0m \"quoted\" back\\slash \x7f",
      "\xd9\xbe\xd8\xa7\xdb\x8c\xd8\xa7\xd9\x86\xd9\x87 \xf0\x9f\x98\x80 \xef\xbf\xbd",
      std::string(20000, 'y') + "\n",
  };
  for (uint32_t id : {1u, 4294967295u}) {
    for (const auto& text : texts) {
      std::string expected = nlohmann::json{{"data", text}, {"id", id}}.dump();
      EXPECT_EQ(pty_data_json(id, text), expected) << text.substr(0, 40);
    }
    EXPECT_EQ(pty_exit_json(id), (nlohmann::json{{"id", id}}.dump()));
  }
}

}  // namespace
}  // namespace orvel::terminal
