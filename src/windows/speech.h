// Speech through the desktop's speech program. The program is looked up in the PATH in
// this process (as `which` would find it), every wait for it is bounded, and the
// speaking process runs on by itself, reaped when it ends.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "ov/result.h"

namespace orvel::windows {

// How long a cancel may take before the speech program is killed: starting the speech
// server can take seconds.
inline constexpr std::chrono::milliseconds kSpeechWait{2000};

// Whether the speech program can be run now.
bool speech_available();

// Ends whatever is being spoken, then speaks the first 400 characters of `text`. Nothing
// is started for a text that is empty or blank after the cut. Fails with "no tts backend"
// when there is no speech program, and with the system's error when it cannot be started.
ov::Status speak(const std::string& text, const std::optional<std::string>& lang, std::optional<float> rate);

// Ends whatever is being spoken, when there is a speech program.
void stop_speaking();

}  // namespace orvel::windows
