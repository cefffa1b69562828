#include "orvel/test_support/files.h"

#include <fstream>
#include <sstream>

namespace orvel::test_support {

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace orvel::test_support
