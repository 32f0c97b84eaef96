// A strict UTF-8 reader and writer of the fuzz target's own, for the
// checks of the player page and the SVG: it takes no code from the
// converter's character road, so a fault there cannot hide in both. What
// the code points mean is left to the readers that call it.

#ifndef TEXTREEL_FUZZ_ORACLES_UTF8_H_
#define TEXTREEL_FUZZ_ORACLES_UTF8_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace textreel::fuzz {

// Reads the UTF-8 sequence at `i` of `bytes` into `code_point` and moves `i`
// past it. False, with `i` unmoved, for an overlong form, a surrogate, a
// value past U+10FFFF, a stray continuation byte or a sequence cut short.
inline bool NextCodePoint(std::string_view bytes, std::size_t& i,
                          char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  std::size_t length = 1;
  char32_t least = 0;
  if (lead < 0x80) {
    code_point = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    least = 0x10000;
  } else {
    return false;
  }
  if (bytes.size() - i < length) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(bytes[i + k]);
    if ((byte & 0xC0) != 0x80) return false;
    code_point = code_point << 6 | (byte & 0x3F);
  }
  if (code_point < least || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return false;
  }
  i += length;
  return true;
}

// Reads `text` as UTF-8, handing each code point to `take` in order; false
// as soon as a sequence is not UTF-8 or `take` returns false for one.
template <typename Take>
bool ReadCodePoints(std::string_view text, Take take) {
  char32_t code_point = 0;
  for (std::size_t i = 0; i < text.size();) {
    if (!NextCodePoint(text, i, code_point) || !take(code_point)) return false;
  }
  return true;
}

// Whether `text` is UTF-8 without a control character: what a title shows
// as.
bool IsControlFreeUtf8(std::string_view text);

// Whether `bytes` is UTF-8 throughout.
bool ValidUtf8(std::string_view bytes);

// Whether `bytes` reads better as UTF-8 than as windows-1252: it is UTF-8
// throughout, or its valid sequences of more than one byte outnumber its
// invalid ones, each invalid one the longest start of a valid sequence
// found there (at least one byte).
bool MostlyUtf8(std::string_view bytes);

// The code points of `text`, which must be valid UTF-8.
std::u32string CodePoints(std::string_view text);

// Appends `code_point` to `out` in UTF-8.
void AppendUtf8(std::string& out, char32_t code_point);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_ORACLES_UTF8_H_
