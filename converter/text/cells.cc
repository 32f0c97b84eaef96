#include "converter/text/cells.h"

#include <utf8proc.h>

#include <array>

namespace textreel::text {

namespace {

constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeletePicture = 0x2421;
constexpr unsigned char kDelete = 0x7F;
constexpr char32_t kVariationSelector16 = 0xFE0F;

// windows-1252 from 0x80 to 0x9F; the bytes the code page leaves undefined
// are U+FFFD.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

}  // namespace

char32_t ControlPicture(unsigned char byte) {
  return byte == kDelete ? kDeletePicture : kControlPictures + byte;
}

char32_t Windows1252Character(unsigned char byte) {
  return byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte;
}

namespace cells_internal {

std::array<std::atomic<std::uint8_t>, 0x10000> traits_table;

std::uint8_t LookUpTraits(char32_t code_point) {
  const auto value = static_cast<utf8proc_int32_t>(code_point);
  std::uint8_t traits = kKnown;
  if (code_point == kVariationSelector16 || utf8proc_charwidth(value) == 2) {
    traits |= kWide;
  }
  if (utf8proc_get_property(value)->boundclass == UTF8PROC_BOUNDCLASS_OTHER) {
    traits |= kOtherBreakClass;
  }
  return traits;
}

bool LibraryGraphemeBreak(char32_t before, char32_t after,
                          std::int32_t& state) {
  const bool breaks = utf8proc_grapheme_break_stateful(
      static_cast<utf8proc_int32_t>(before),
      static_cast<utf8proc_int32_t>(after), &state);
  if (breaks) state = 0;
  return breaks;
}

}  // namespace cells_internal

}  // namespace textreel::text
