#include "windows/speech.h"

#include "orvel/base/nul.h"
#include "orvel/base/process.h"
#include "windows/speech_args.h"

namespace orvel::windows {
namespace {

void cancel_speech() {
  ov::ignore(
      base::run_and_wait({.program = std::string(kSpeechProgram), .args = {"-C"}}, base::Streams::Inherit, kSpeechWait),
      "a cancel that fails or is killed changes nothing here");
}

}  // namespace

bool speech_available() { return base::find_program({.program = std::string(kSpeechProgram)}).has_value(); }

ov::Status speak(const std::string& text, const std::optional<std::string>& lang, std::optional<float> rate) {
  if (!speech_available()) return ov::fail("no tts backend");
  const std::string cut = cut_speech_text(text);
  if (is_blank(cut)) return {};
  auto args = speak_arguments(cut, lang, rate);
  // A NUL would cut the argument short; refused before the cancel, so a refused text
  // leaves the current speech alone.
  for (const auto& arg : args) OV_TRY_STATUS(base::refuse_nul(arg));
  cancel_speech();
  base::SpawnOptions streams;
  streams.out = streams.err = base::Stdio::null();
  OV_TRY(child, base::ChildProcess::spawn({.program = std::string(kSpeechProgram), .args = std::move(args)}, streams));
  // Not waited for: released to the reaper, which reaps it when it ends.
  child.reset();
  return {};
}

void stop_speaking() {
  if (speech_available()) cancel_speech();
}

}  // namespace orvel::windows
