// A small JSON reader for one line of a recording: the header object and
// the events' arrays.
//
// It reads a whole value of RFC 8259 JSON from a line and gives a tree of
// values, or the reason the line is not JSON. Strings are decoded to UTF-8;
// an escaped lone surrogate becomes U+FFFD. Nesting deeper than kMaxDepth is
// refused, so that no line can exhaust the stack.

#ifndef TEXTREEL_CONVERTER_RECORDING_JSON_VALUE_H_
#define TEXTREEL_CONVERTER_RECORDING_JSON_VALUE_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace textreel::recording {

struct JsonValue {
  enum class Kind { kNull, kBoolean, kNumber, kString, kArray, kObject };

  Kind kind = Kind::kNull;
  bool boolean = false;
  double number = 0;
  // A string's decoded text.
  std::string text;
  // An array's items, or an object's members' values in their order.
  std::vector<JsonValue> items;
  // An object's members' names, one for each item.
  std::vector<std::string> names;

  // An object's member named `name` (the last of that name), or null.
  const JsonValue* Member(std::string_view name) const;
};

// Nesting deeper than this is refused.
inline constexpr int kMaxJsonDepth = 64;

// Reads `line` as one JSON value with nothing but white space around it.
// On success returns true; otherwise `reason` says what is wrong and where
// ("unexpected character at column 7").
bool ReadJson(std::string_view line, JsonValue& value, std::string& reason);

}  // namespace textreel::recording

#endif  // TEXTREEL_CONVERTER_RECORDING_JSON_VALUE_H_
