// What code points make of cells: where a grapheme cluster ends, how many
// columns a cluster takes (both from utf8proc's tables), and which
// characters stand for the bytes that would show nothing or that a code
// page gives (control pictures, U+FFFD, windows-1252).
//
// Reading bytes as code points is left to utf8.h, escape sequences to
// sgr.h, and the order in which a line's cells are made, with the column
// limit and the tabs, to the line decoder.

#ifndef TEXTREEL_CONVERTER_TEXT_CELLS_H_
#define TEXTREEL_CONVERTER_TEXT_CELLS_H_

#include <array>
#include <atomic>
#include <cstdint>

namespace textreel::text {

namespace cells_internal {

// What the decoder asks of a code point, bits of one byte. utf8proc's
// answers for the Basic Multilingual Plane are kept in a table as they are
// first asked for, so that a line of box drawing or braille reads a byte a
// character instead of calling into the library three times.
enum Trait : std::uint8_t {
  kKnown = 1,
  // utf8proc_charwidth gives 2, or it is U+FE0F (VS16).
  kWide = 2,
  // Its grapheme cluster break class is Other.
  kOtherBreakClass = 4,
};

// Filled as it is read; threads may fill an entry twice, with the same
// byte. Zero is an entry not looked up yet.
extern std::array<std::atomic<std::uint8_t>, 0x10000> traits_table;

std::uint8_t LookUpTraits(char32_t code_point);

inline std::uint8_t Traits(char32_t code_point) {
  if (code_point >= traits_table.size()) return LookUpTraits(code_point);
  std::atomic<std::uint8_t>& entry = traits_table[code_point];
  std::uint8_t traits = entry.load(std::memory_order_relaxed);
  if (traits == 0) {
    traits = LookUpTraits(code_point);
    entry.store(traits, std::memory_order_relaxed);
  }
  return traits;
}

// The grapheme break where the table cannot tell it.
bool LibraryGraphemeBreak(char32_t before, char32_t after, std::int32_t& state);

}  // namespace cells_internal

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// The character a C0 control byte (0x00 to 0x1F) or DEL (0x7F) shows as:
// its Control Picture, U+2400 + the byte, and U+2421 for DEL.
char32_t ControlPicture(unsigned char byte);

// The character of byte 0x80 to 0xFF under windows-1252; the five bytes the
// code page leaves undefined are U+FFFD. From 0xA0 on it is Latin-1.
char32_t Windows1252Character(unsigned char byte);

// Whether a decoded code point shows as U+FFFD instead: the C1 controls
// (U+0080 to U+009F) and the noncharacters U+FFFE and U+FFFF, none of which
// has a picture.
inline bool ShowsAsReplacement(char32_t code_point) {
  return (code_point >= 0x80 && code_point < 0xA0) || code_point == 0xFFFE ||
         code_point == 0xFFFF;
}

inline bool IsRegionalIndicator(char32_t code_point) {
  return code_point >= 0x1F1E6 && code_point <= 0x1F1FF;
}

// Whether a grapheme cluster ends between `before` and `after`, as
// utf8proc_grapheme_break_stateful says, with `state` the state of the
// cluster `before` ends (0 for a cluster of one code point). Where a
// cluster ends, `state` is set to 0 for the one `after` starts. Between
// two ASCII characters, and between two characters of the grapheme class
// Other, a cluster always ends (CR LF, the one exception, never reaches a
// cell), and so no table is read.
inline bool GraphemeBreak(char32_t before, char32_t after,
                          std::int32_t& state) {
  // With `before` of the class Other, the state is 0 or Other: no rule but
  // the last (break everywhere else) speaks for a pair of Others.
  if ((before < 0x80 && after < 0x80) ||
      (cells_internal::Traits(before) & cells_internal::Traits(after) &
       cells_internal::kOtherBreakClass) != 0) {
    state = 0;
    return true;
  }
  return cells_internal::LibraryGraphemeBreak(before, after, state);
}

// The columns of one cluster, from its code points in order: 2 when it
// holds a wide character (East Asian Wide or Fullwidth, as
// utf8proc_charwidth gives 2), or shows as an emoji (U+FE0F, a pair of
// regional indicators), else 1; never 0.
class ClusterWidth {
 public:
  void Add(char32_t code_point) {
    if (code_point < 0x80) return;
    if ((cells_internal::Traits(code_point) & cells_internal::kWide) != 0) {
      wide_ = true;
    }
    if (IsRegionalIndicator(code_point) && ++regional_indicators_ == 2) {
      wide_ = true;
    }
  }
  int columns() const { return wide_ ? 2 : 1; }

 private:
  bool wide_ = false;
  int regional_indicators_ = 0;
};

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_CELLS_H_
