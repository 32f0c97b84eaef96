// Decimal formatting of non-negative integers into byte buffers, without
// streams or allocation: plain digits, no sign, no leading zeros.

#ifndef TEXTREEL_CONVERTER_INTERNAL_DECIMAL_H_
#define TEXTREEL_CONVERTER_INTERNAL_DECIMAL_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace textreel::internal {

// Writes the digits of `value` ending just before `end`; returns where they
// begin. `end` needs 20 bytes of room before it.
constexpr char* FormatDecimal(std::uint64_t value, char* end) {
  char* begin = end;
  do {
    *--begin = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return begin;
}

// The number of digits FormatDecimal writes for `value`.
constexpr std::size_t DecimalDigits(std::uint64_t value) {
  std::size_t digits = 1;
  for (; value >= 100000; value /= 100000) digits += 5;
  return digits + (value >= 10) + (value >= 100) + (value >= 1000) +
         (value >= 10000);
}

// Appends the digits of `value` to any string type with Append(string_view).
template <typename Text>
void AppendDecimal(Text& text, std::int64_t value) {
  char digits[20];
  char* end = digits + sizeof digits;
  char* begin = FormatDecimal(static_cast<std::uint64_t>(value), end);
  text.Append(std::string_view(begin, static_cast<std::size_t>(end - begin)));
}

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_DECIMAL_H_
