// The UTF-8 oracle's tests of whole texts and its writer. Reading a
// sequence, and a text sequence by sequence, stands in the header, so that
// the JSON and XML readers, which read every character, have it inline.

#include "fuzz/oracles/utf8.h"

#include "fuzz/check.h"

namespace textreel::fuzz {

bool IsControlFreeUtf8(std::string_view text) {
  return ReadCodePoints(text, [](char32_t code_point) {
    return code_point >= 0x20 && code_point != 0x7F;
  });
}

bool ValidUtf8(std::string_view bytes) {
  return ReadCodePoints(bytes, [](char32_t) { return true; });
}

std::u32string CodePoints(std::string_view text) {
  std::u32string code_points;
  Check(ReadCodePoints(text,
                       [&](char32_t code_point) {
                         code_points += code_point;
                         return true;
                       }),
        "a JSON string is not UTF-8");
  return code_points;
}

void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | code_point >> 6);
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | code_point >> 12);
    out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code_point >> 18);
    out += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace textreel::fuzz
