// What `tts_speak` hands the speech program: the text cut to its first 400 characters,
// the rate and language arguments, and the order they go in.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel::windows {

inline constexpr std::string_view kSpeechProgram = "spd-say";
// Characters are code points, not bytes or UTF-16 units.
inline constexpr size_t kSpeechTextMax = 400;

// The first `kSpeechTextMax` characters of `text`.
std::string cut_speech_text(std::string_view text);

// True for the empty text and a text of Unicode white space only.
bool is_blank(std::string_view text);

// The speech program's rate, -90 to 100: (rate held to 0.1..2.0, less 1) times 100,
// rounded half away from zero, in 32-bit floating point. No rate, or one that is not a
// finite number, is the normal rate 1.0.
std::string speech_rate(std::optional<float> rate);

// The language code of a tag: its part before the first "-" or "_", case kept.
std::string speech_language(std::string_view lang);

// "-r", the rate, then "-l" and the language code when a language was given, then the
// end of the options, then the text: a text beginning with "-" is never an option.
std::vector<std::string> speak_arguments(std::string_view cut_text, const std::optional<std::string>& lang,
                                         std::optional<float> rate);

}  // namespace orvel::windows
