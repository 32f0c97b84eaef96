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

namespace {

// Whether `prefix` can begin a valid sequence: some completion of it with
// continuation bytes, to any length up to 4, reads as one code point.
// Whether a sequence is valid turns only on its lead and first
// continuation byte, and every lead that begins any takes 0x80 or 0xBF
// there, so completions with those two alone tell.
bool StartsASequence(std::string_view prefix) {
  for (const char filler : {'\x80', '\xBF'}) {
    for (std::size_t length = prefix.size(); length <= 4; ++length) {
      std::string trial(prefix);
      trial.resize(length, filler);
      std::size_t i = 0;
      char32_t code_point = 0;
      if (NextCodePoint(trial, i, code_point) && i == length) return true;
    }
  }
  return false;
}

}  // namespace

bool MostlyUtf8(std::string_view bytes) {
  std::size_t multibyte = 0;
  std::size_t invalid = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t at = i;
    char32_t code_point = 0;
    if (NextCodePoint(bytes, i, code_point)) {
      multibyte += i - at > 1;
      continue;
    }
    ++invalid;
    std::size_t length = 1;
    while (at + length < bytes.size() && length < 4 &&
           StartsASequence(bytes.substr(at, length + 1))) {
      ++length;
    }
    i = at + length;
  }
  return invalid == 0 || multibyte > invalid;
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
