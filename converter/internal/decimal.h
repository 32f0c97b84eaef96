// Decimal formatting of non-negative integers into byte buffers, without
// streams or allocation: plain digits, no sign, no leading zeros.

#ifndef TEXTREEL_CONVERTER_INTERNAL_DECIMAL_H_
#define TEXTREEL_CONVERTER_INTERNAL_DECIMAL_H_

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace textreel::internal {

// Writes the digits of `value` ending just before `end`; returns where they
// begin. `end` needs 20 bytes of room before it.
inline char* FormatDecimal(std::uint64_t value, char* end) {
  char* begin = end;
  do {
    *--begin = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  return begin;
}

// The number of digits FormatDecimal writes for `value`.
inline std::size_t DecimalDigits(std::uint64_t value) {
  std::size_t digits = 1;
  for (; value >= 100000; value /= 100000) digits += 5;
  return digits + (value >= 10) + (value >= 100) + (value >= 1000) +
         (value >= 10000);
}

// FormatShortDecimal writes values below this limit, and needs this much
// room where it writes.
inline constexpr std::uint32_t kShortDecimalLimit = 100000;
inline constexpr std::size_t kShortDecimalRoom = 8;

// Writes the `digits` (DecimalDigits(value)) digits of `value`, below
// kShortDecimalLimit, at `at`, with one eight-byte store: the bytes after
// the digits are overwritten with no meaning.
inline void FormatShortDecimal(std::uint32_t value, std::size_t digits,
                               char* at) {
  if constexpr (std::endian::native != std::endian::little) {
    FormatDecimal(value, at + digits);
  } else {
    // Byte k of `packed` is digit k of the five, counted from the left;
    // shifting drops the leading zeros, so the first digit that counts
    // lands in byte 0, which is stored first.
    std::uint64_t packed = 0;
    for (int place = 4; place >= 0; --place) {
      packed |= static_cast<std::uint64_t>('0' + value % 10) << (8 * place);
      value /= 10;
    }
    packed >>= 8 * (5 - digits);
    std::memcpy(at, &packed, sizeof packed);
  }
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
