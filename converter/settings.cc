#include "converter/settings.h"

#include <limits>

#include "converter/internal/decimal.h"

namespace textreel {

namespace {

int DigitValue(char c, bool hexadecimal) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hexadecimal && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hexadecimal && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::optional<std::int64_t> ParseFieldNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  const bool hexadecimal = i < text.size() && text[i] == '$';
  if (hexadecimal) ++i;
  const int base = hexadecimal ? 16 : 10;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max();
  std::int64_t value = 0;
  std::size_t digits = 0;
  for (; i < text.size(); ++i, ++digits) {
    const int digit = DigitValue(text[i], hexadecimal);
    if (digit < 0) break;
    value = value > (kLimit - digit) / base ? kLimit : value * base + digit;
  }
  if (digits == 0 || i != text.size()) return std::nullopt;
  return negative ? -value : value;
}

DelayTextString PageDelayText(std::string_view delay_text) {
  std::size_t i = 0;
  while (i < delay_text.size() && delay_text[i] == ' ') ++i;
  if (i < delay_text.size() && delay_text[i] == '+') ++i;
  const bool plain_decimal = i < delay_text.size() && delay_text[i] >= '1' &&
                             delay_text[i] <= '9' &&
                             ParseFieldNumber(delay_text).has_value();
  const std::optional<std::int64_t> value = ParseFieldNumber(delay_text);
  if (plain_decimal || !value.has_value()) return DelayTextString(delay_text);
  DelayTextString decimal;
  if (*value < 0) decimal.Append('-');
  internal::AppendDecimal(decimal, *value < 0 ? -*value : *value);
  return decimal;
}

}  // namespace textreel
