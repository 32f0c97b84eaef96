#include "converter/settings.h"

#include <charconv>
#include <limits>

namespace textreel {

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
  // An unsigned number takes neither a sign nor blanks, so a second sign
  // or a blank after the first is no digit.
  const char* const digits = text.data() + i;
  const char* const end = text.data() + text.size();
  std::uint64_t value = 0;
  const std::from_chars_result read =
      std::from_chars(digits, end, value, hexadecimal ? 16 : 10);
  if (read.ptr == digits || read.ptr != end) return std::nullopt;
  constexpr auto kLimit =
      static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (read.ec == std::errc::result_out_of_range || value > kLimit) {
    value = kLimit;
  }
  const auto number = static_cast<std::int64_t>(value);
  return negative ? -number : number;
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
  char digits[24];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, *value);
  return DelayTextString(
      std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
}

DelayTextString KeptDelayText(std::string_view delay_text) {
  if (delay_text.size() <= DelayTextString::capacity()) {
    return DelayTextString(delay_text);
  }
  const std::optional<std::int64_t> value = ParseFieldNumber(delay_text);
  if (!value.has_value()) return DelayTextString(delay_text);
  char digits[24];
  const std::to_chars_result end =
      std::to_chars(digits, digits + sizeof digits, *value);
  return DelayTextString(
      std::string_view(digits, static_cast<std::size_t>(end.ptr - digits)));
}

}  // namespace textreel
