/*
 * Turns the JSON arguments of a command call into typed C++ values, or into an error text naming
 * the key and the command. The readers go through lookup, which separates a missing key from a
 * present one, and then check the JSON type before converting. Required readers fail on a missing
 * key, while optional ones return an empty optional for a missing or null value but still fail on
 * a wrong type. Unsigned integers share one range-checked conversion.
 */
#include "ov/args.h"

#include <cmath>
#include <limits>

namespace ov::args {
namespace {

using nlohmann::json;

// With key `port`, command `open` and the string "80" where a u16 is wanted, the text reads:
// invalid args `port` for command `open`: invalid type: string "80", expected u16.
std::string invalid(std::string_view command, std::string_view key, const std::string& why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + why;
}
std::string invalid(const CommandCall& call, std::string_view key, const std::string& why) {
  return invalid(call.name(), key, why);
}

// How the JSON reader names what it found.
std::string describe(const json& v) {
  // The parser stores non-negative integers as number_unsigned and negative ones as
  // number_integer, so each is read back through its own 64-bit type and keeps its full range.
  switch (v.type()) {
    case json::value_t::null:
      return "null";
    case json::value_t::boolean:
      return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case json::value_t::string:
      // dump supplies the quotes and escapes. The replace handler keeps invalid UTF-8 from
      // throwing while an error is being written.
      return "string " + v.dump(-1, ' ', false, json::error_handler_t::replace);
    case json::value_t::number_integer:
      return "integer `" + std::to_string(v.get<int64_t>()) + "`";
    case json::value_t::number_unsigned:
      return "integer `" + std::to_string(v.get<uint64_t>()) + "`";
    case json::value_t::number_float:
      return "floating point `" + v.dump() + "`";
    case json::value_t::array:
      return "a sequence";
    case json::value_t::object:
      return "a map";
    default:
      return "a value";
  }
}

std::string type_error(const json& v, std::string_view expected) {
  return "invalid type: " + describe(v) + ", expected " + std::string(expected);
}

// Looks the key up; nullptr when missing. Fails for a bytes payload.
Result<const json*> lookup(const CommandCall& call, std::string_view key) {
  // A bytes payload fails even for optional keys; it is not treated as an absent argument.
  if (call.has_bytes_payload())
    return fail("command " + call.name() + " expected a value for key " + std::string(key) +
                " but the IPC call used a bytes payload");
  const json* args = call.args();
  // Arguments that are not an object, such as an array, count as having no keys.
  if (!args || !args->is_object()) return nullptr;
  auto it = args->find(key);
  if (it == args->end()) return nullptr;
  // Points into the call's own arguments, so it is usable only while the call keeps them. A key
  // holding JSON null gives a non-null pointer to a null value, which callers must tell apart from
  // missing.
  return &*it;
}

Result<const json*> required(const CommandCall& call, std::string_view key) {
  OV_TRY(v, lookup(call, key));
  // Only a missing key fails here. An explicit null passes and is turned down by the caller's type
  // check, for example as "invalid type: null, expected a string".
  if (!v) return fail("command " + call.name() + " missing required key " + std::string(key));
  return v;
}

// Takes the command name separately from the call so that u64_named can put its own name in the
// errors. tname is used only in the texts and must match T.
template <class T>
Result<T> to_unsigned(std::string_view command, std::string_view key, const json& v, std::string_view tname) {
  if (v.is_number_unsigned()) {
    uint64_t n = v.get<uint64_t>();
    // For u16, 65535 passes and 70000 gives "invalid value: integer `70000`, expected u16". For a
    // 64-bit T the test cannot fail.
    if (n > std::numeric_limits<T>::max())
      return fail(
          invalid(command, key, "invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(tname)));
    return static_cast<T>(n);
  }
  // is_number_integer holds for unsigned values too, but those have already returned, so signed
  // storage is left. The sign is tested before the cast, as -1 would otherwise become a huge
  // unsigned number.
  if (v.is_number_integer()) {
    int64_t n = v.get<int64_t>();
    if (n < 0 || static_cast<uint64_t>(n) > std::numeric_limits<T>::max())
      return fail(
          invalid(command, key, "invalid value: integer `" + std::to_string(n) + "`, expected " + std::string(tname)));
    return static_cast<T>(n);
  }
  // Floats land here even when whole: 3.0 is reported as a wrong type, not converted to 3.
  return fail(invalid(command, key, type_error(v, tname)));
}

template <class T>
Result<std::optional<T>> opt_unsigned(const CommandCall& call, std::string_view key, std::string_view tname) {
  OV_TRY(v, lookup(call, key));
  // Absence is a success with an empty optional, so callers can tell it from an error and apply
  // their own default.
  if (!v || v->is_null()) return std::optional<T>{};
  OV_TRY(n, to_unsigned<T>(call.name(), key, *v, tname));
  return std::optional<T>{n};
}

template <class T>
Result<T> req_unsigned(const CommandCall& call, std::string_view key, std::string_view tname) {
  OV_TRY(v, required(call, key));
  return to_unsigned<T>(call.name(), key, *v, tname);
}

}  // namespace

Result<std::string> text(const CommandCall& call, std::string_view key) {
  OV_TRY(v, required(call, key));
  if (!v->is_string()) return fail(invalid(call, key, type_error(*v, "a string")));
  return v->get<std::string>();
}

Result<std::optional<std::string>> opt_text(const CommandCall& call, std::string_view key) {
  OV_TRY(v, lookup(call, key));
  if (!v || v->is_null()) return std::optional<std::string>{};
  if (!v->is_string()) return fail(invalid(call, key, type_error(*v, "a string")));
  return std::optional<std::string>{v->get<std::string>()};
}

Result<uint16_t> u16(const CommandCall& call, std::string_view key) { return req_unsigned<uint16_t>(call, key, "u16"); }
Result<uint32_t> u32(const CommandCall& call, std::string_view key) { return req_unsigned<uint32_t>(call, key, "u32"); }
Result<std::optional<uint16_t>> opt_u16(const CommandCall& call, std::string_view key) {
  return opt_unsigned<uint16_t>(call, key, "u16");
}
Result<std::optional<uint64_t>> opt_u64(const CommandCall& call, std::string_view key) {
  return opt_unsigned<uint64_t>(call, key, "u64");
}
Result<std::optional<size_t>> opt_usize(const CommandCall& call, std::string_view key) {
  return opt_unsigned<size_t>(call, key, "usize");
}

Result<std::optional<double>> opt_f64(const CommandCall& call, std::string_view key) {
  OV_TRY(v, lookup(call, key));
  if (!v || v->is_null()) return std::optional<double>{};
  // Integers are accepted as well, so 2 reads as 2.0; a numeric string such as "2" is not.
  if (!v->is_number()) return fail(invalid(call, key, type_error(*v, "f64")));
  return std::optional<double>{v->get<double>()};
}

Result<std::optional<float>> opt_f32(const CommandCall& call, std::string_view key) {
  OV_TRY(v, lookup(call, key));
  if (!v || v->is_null()) return std::optional<float>{};
  if (!v->is_number()) return fail(invalid(call, key, type_error(*v, "f32")));
  // Read as a double and then narrowed, so a value like 0.1 becomes the nearest float.
  return std::optional<float>{static_cast<float>(v->get<double>())};
}

Result<std::optional<bool>> opt_bool(const CommandCall& call, std::string_view key) {
  OV_TRY(v, lookup(call, key));
  if (!v || v->is_null()) return std::optional<bool>{};
  // Only JSON true and false pass; 0, 1 and "true" are type errors.
  if (!v->is_boolean()) return fail(invalid(call, key, type_error(*v, "a boolean")));
  return std::optional<bool>{v->get<bool>()};
}

Result<std::vector<std::string>> text_list(const CommandCall& call, std::string_view key) {
  OV_TRY(v, required(call, key));
  if (!v->is_array()) return fail(invalid(call, key, type_error(*v, "a sequence")));
  std::vector<std::string> out;
  out.reserve(v->size());
  // One bad item fails the whole list, and the error describes the item without its position:
  // ["a", 5] reports integer `5`, expected a string. An empty array gives an empty list.
  for (const auto& item : *v) {
    if (!item.is_string()) return fail(invalid(call, key, type_error(item, "a string")));
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<uint64_t> u64_named(const CommandCall& call, std::string_view command, std::string_view key) {
  // Uses lookup instead of required, whose error would carry call.name() rather than the given
  // command name. The bytes-payload error from lookup still uses call.name().
  OV_TRY(v, lookup(call, key));
  if (!v) return fail("command " + std::string(command) + " missing required key " + std::string(key));
  return to_unsigned<uint64_t>(command, key, *v, "u64");
}

// Not a template, so the state<T> template in the header can share this one text for every T.
std::string state_missing_error(std::string_view command, std::string_view key) {
  return "state not managed for field `" + std::string(key) + "` on command `" + std::string(command) +
         "`: the state must be registered before the command is used";
}

Result<Window> window(const CommandCall& call) { return call.window(); }

}  // namespace ov::args
