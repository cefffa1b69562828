// Reading a whole file in a test.
#pragma once

#include <string>

namespace orvel::test_support {

// The bytes of the file at `path`; empty when it cannot be read.
std::string read_file(const std::string& path);

}  // namespace orvel::test_support
