// A strict JSON reader of the fuzz target's own, for the player page's reel
// data, and the accessors that check a value's kind as they read it. It
// knows nothing of the reel data's shape; the player page's check reads
// that from the values.

#ifndef TEXTREEL_FUZZ_ORACLES_JSON_H_
#define TEXTREEL_FUZZ_ORACLES_JSON_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textreel::fuzz {

struct JsonMember;

// One JSON value as ReadJson reads it.
struct JsonValue {
  enum class Kind { kNull, kBoolean, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  // Whether a number has neither fraction nor exponent and fits `integer`.
  bool is_integer = false;
  std::int64_t integer = 0;
  // A string, as UTF-8.
  std::string text;
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// Reads one JSON text (RFC 8259) and fails on anything else: no comments,
// no trailing commas, no leading zeros or "+", no raw control characters
// in strings, no invalid UTF-8, no lone surrogate, no object naming a
// member twice, nothing after the value.
JsonValue ReadJson(std::string_view text);

// Whether `value` is a number without fraction or exponent that fits
// an int64.
bool IsInteger(const JsonValue& value);

// The integer `value` holds; fails with `what` unless it is an integer from
// `least` to `most`.
std::int64_t IntegerIn(const JsonValue& value, std::int64_t least,
                       std::int64_t most, const char* what);

// `value`, which must be an array; fails with `what` otherwise.
const JsonValue& ArrayOf(const JsonValue& value, const char* what);

// The text of `value`, which must be a string; fails with `what` otherwise.
const std::string& StringOf(const JsonValue& value, const char* what);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_ORACLES_JSON_H_
