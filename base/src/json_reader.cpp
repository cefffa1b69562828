#include "orvel/base/json_reader.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvel::base {
namespace {

using nlohmann::json;

// Builds the value from the reader's events as the JSON library's own builder does, and
// stops the reader at the first array or object past the depth limit: the reader itself
// keeps its nesting in a list, so only the builder can stop a text from nesting deeper.
class LimitedBuilder {
 public:
  LimitedBuilder(json& root, TopLevelKeys keys) : m_root(root), m_unique_top_keys(keys == TopLevelKeys::Unique) {}

  JsonReadError error() const { return m_error; }

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(json::number_integer_t value) { return put(value); }
  bool number_unsigned(json::number_unsigned_t value) { return put(value); }
  bool number_float(json::number_float_t value, const json::string_t&) { return put(value); }
  bool string(json::string_t& value) { return put(std::move(value)); }
  bool binary(json::binary_t& value) { return put(json::binary(std::move(value))); }

  bool start_object(std::size_t) { return open(json::value_t::object); }
  bool start_array(std::size_t) { return open(json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(json::string_t& name) {
    json& object = *m_open.back();
    if (m_unique_top_keys && m_open.size() == 1 && object.contains(name)) {
      m_error = JsonReadError::DuplicateKey;
      return false;
    }
    m_slot = &object[std::move(name)];
    return true;
  }

  template <class Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    m_error = JsonReadError::Invalid;
    return false;
  }

 private:
  // Where the next value goes: the root, the end of the open array, or the slot of the
  // key just read in the open object.
  template <class Value>
  json& place(Value&& value) {
    if (m_open.empty()) {
      m_root = json(std::forward<Value>(value));
      return m_root;
    }
    json& parent = *m_open.back();
    if (parent.is_array()) return parent.emplace_back(std::forward<Value>(value));
    *m_slot = json(std::forward<Value>(value));
    return *m_slot;
  }

  template <class Value>
  bool put(Value&& value) {
    place(std::forward<Value>(value));
    return true;
  }

  bool open(json::value_t type) {
    if (m_open.size() >= kJsonDepthLimit) {
      m_error = JsonReadError::TooDeep;
      return false;
    }
    m_open.push_back(&place(type));
    return true;
  }

  bool close() {
    m_open.pop_back();
    return true;
  }

  json& m_root;
  bool m_unique_top_keys;
  std::vector<json*> m_open;
  json* m_slot = nullptr;
  JsonReadError m_error = JsonReadError::Invalid;
};

std::optional<unsigned> hex4(std::string_view text, size_t at) {
  if (at + 4 > text.size()) return std::nullopt;
  unsigned value = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = text[i];
    unsigned digit;
    if (c >= '0' && c <= '9')
      digit = static_cast<unsigned>(c - '0');
    else if (c >= 'a' && c <= 'f')
      digit = static_cast<unsigned>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
      digit = static_cast<unsigned>(c - 'A' + 10);
    else
      return std::nullopt;
    value = value * 16 + digit;
  }
  return value;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The text with the escape of every lone surrogate inside a string written as \ufffd (of
// the same length, so nothing else moves), or none when it holds no such escape.
std::optional<std::string> with_lone_surrogates_replaced(std::string_view text) {
  static constexpr std::string_view kReplacement = "\\ufffd";
  std::optional<std::string> mended;
  bool in_string = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      in_string = !in_string;
      continue;
    }
    if (!in_string || c != '\\') continue;
    if (i + 1 < text.size() && text[i + 1] != 'u') {
      ++i;  // a two-character escape, \" and \\ among them
      continue;
    }
    const auto unit = hex4(text, i + 2);
    if (!unit) continue;  // a broken escape: the reader refuses it
    if (is_high_surrogate(*unit) && text.substr(i + 6, 2) == "\\u") {
      if (const auto next = hex4(text, i + 8); next && is_low_surrogate(*next)) {
        i += 11;  // a whole pair
        continue;
      }
    }
    if (is_high_surrogate(*unit) || is_low_surrogate(*unit)) {
      if (!mended) mended.emplace(text);
      mended->replace(i, kReplacement.size(), kReplacement);
    }
    i += 5;
  }
  return mended;
}

std::expected<json, JsonReadError> read_once(std::string_view text, TopLevelKeys keys) {
  json value;
  LimitedBuilder builder(value, keys);
  if (!json::sax_parse(text.begin(), text.end(), &builder)) return std::unexpected(builder.error());
  return value;
}

}  // namespace

std::expected<json, JsonReadError> read_json(std::string_view text, TopLevelKeys keys) {
  auto value = read_once(text, keys);
  // The reader refuses lone surrogates, so a text it refuses is tried once more with
  // them replaced; every other text is read in one pass.
  if (!value && value.error() == JsonReadError::Invalid)
    if (auto mended = with_lone_surrogates_replaced(text)) return read_once(*mended, keys);
  return value;
}

}  // namespace orvel::base
