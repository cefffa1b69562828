#include "orvel/test_support/fake_programs.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

namespace orvel::test_support {

FakePrograms::FakePrograms() : m_dir("orvel-bin") {
  const char* path = ::getenv("PATH");
  m_path.set("PATH", dir() + ":" + (path ? path : ""));
}

void FakePrograms::add(const std::string& name, const std::string& script) const {
  write_program(m_dir / name, "#!/bin/sh\n" + script + "\n");
}

void write_program(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out || ::chmod(path.c_str(), 0755) != 0) throw std::runtime_error("cannot write the program " + path);
}

}  // namespace orvel::test_support
