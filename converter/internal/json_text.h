// Text as a JSON string, for the writers whose output is JSON (the player
// page's data, the reel as JSON).

#ifndef TEXTREEL_CONVERTER_INTERNAL_JSON_TEXT_H_
#define TEXTREEL_CONVERTER_INTERNAL_JSON_TEXT_H_

#include <string>
#include <string_view>

namespace textreel::internal {

// Appends `text` to `out` as a JSON string, quotes around it. The bytes are
// UTF-8 as the reader made them and go in as they are, but for the quote
// and the backslash (after a backslash) and the control bytes below 0x20
// (as \u00XX); the stretches between those go in whole.
inline void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto code = static_cast<unsigned char>(text[i]);
    if (code >= 0x20 && code != '"' && code != '\\') continue;
    out.append(text.data() + from, i - from);
    if (code < 0x20) {
      constexpr std::string_view kHex = "0123456789abcdef";
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 15];
    } else {
      out += '\\';
      out += text[i];
    }
    from = i + 1;
  }
  out.append(text.data() + from, text.size() - from);
  out += '"';
}

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_JSON_TEXT_H_
