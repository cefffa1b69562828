// A private folder tree for one test, removed at the end, and small helpers to fill it.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "orvel/test_support/scratch_dir.h"

namespace files_test {

// A scratch folder under `parent` (a folder on the drive the test needs) that other users
// may enter: some tests run again as nobody inside it.
class TempTree : public orvel::test_support::ScratchDir {
 public:
  explicit TempTree(const std::string& parent = "/tmp");
};

void write_file(const std::string& path, const std::string& bytes, unsigned mode = 0644);
std::string read_file(const std::string& path);
void make_dir(const std::string& path, unsigned mode = 0755);
void make_link(const std::string& target, const std::string& path);
bool exists(const std::string& path);  // the entry itself, a dangling link counts

// Runs a program through the process helper; its exit code (-1 when it could not start),
// with its output.
int run(const std::vector<std::string>& argv, std::string* output = nullptr,
        const std::vector<std::string>* env = nullptr);

// Runs this test program again, after `launcher` (such as setpriv and its options, or
// nothing), with only the tests of `filter`, in the environment `env`; its exit code,
// with its output. The first element of `env` is how the tests of `filter` know they run
// there.
int run_self(const std::vector<std::string>& launcher, const std::string& filter, const std::vector<std::string>& env,
             std::string* output);

// The names in a listing or search reply, in order.
std::vector<std::string> names_of(const nlohmann::json& entries);
// The entry with this name in a reply's entries; null when none.
nlohmann::json entry_named(const nlohmann::json& entries, const std::string& name);

}  // namespace files_test
