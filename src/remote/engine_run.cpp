#include "remote/engine_run.h"

#include "orvel/base/process.h"
#include "orvel/base/text.h"
#include "orvel/base/utf8.h"

extern char** environ;

namespace orvel::remote {

std::vector<std::string> environment_with(std::string_view name, std::string_view value) {
  std::string entry(name);
  entry += '=';
  std::vector<std::string> env;
  for (char** var = environ; var && *var; ++var) {
    std::string_view existing(*var);
    if (!existing.starts_with(entry)) env.emplace_back(existing);
  }
  entry += value;
  env.push_back(std::move(entry));
  return env;
}

ov::Result<std::string> run_engine_flag(const std::filesystem::path& engine, std::string_view flag,
                                        std::chrono::milliseconds timeout) {
  base::Command command{
      .program = engine.string(),
      .args = {std::string(flag)},
      .cwd = std::nullopt,
      .env = environment_with("APPDIR", engine.parent_path().string()),
  };
  OV_TRY(captured, base::run_and_capture(command, kEngineOutputCap, timeout, base::CaptureStreams::Stdout));
  // What a killed engine printed so far is no answer, and no answer is not an empty one.
  if (captured.timed_out) return ov::fail(std::string(kEngineTimedOut));
  const std::string text = base::lossy_utf8(captured.output);
  return std::string(base::trim_white_space(text));
}

}  // namespace orvel::remote
