// The UTF-8 oracle's checks of whole texts and its writer. Reading one
// sequence stands in the header, so that the JSON and XML readers, which
// call it for every character, have it inline.

#include "fuzz/oracles/utf8.h"

#include "fuzz/check.h"

namespace textreel::fuzz {

bool IsControlFreeUtf8(std::string_view text) {
  std::size_t at = 0;
  char32_t code_point = 0;
  while (at < text.size()) {
    if (!NextCodePoint(text, at, code_point) || code_point < 0x20 ||
        code_point == 0x7F) {
      return false;
    }
  }
  return true;
}

bool ValidUtf8(std::string_view bytes) {
  char32_t code_point;
  for (std::size_t i = 0; i < bytes.size();) {
    if (!NextCodePoint(bytes, i, code_point)) return false;
  }
  return true;
}

std::u32string CodePoints(std::string_view text) {
  std::u32string code_points;
  char32_t code_point;
  for (std::size_t i = 0; i < text.size();) {
    Check(NextCodePoint(text, i, code_point), "a JSON string is not UTF-8");
    code_points += code_point;
  }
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
