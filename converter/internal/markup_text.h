// Text escaped for HTML and XML, and as a CSS string, for the writers of
// pages and SVGs.

#ifndef TEXTREEL_CONVERTER_INTERNAL_MARKUP_TEXT_H_
#define TEXTREEL_CONVERTER_INTERNAL_MARKUP_TEXT_H_

#include <string>
#include <string_view>

namespace textreel::internal {

// Which characters besides & < > become character references: the quotes
// too, for text that stands in an attribute value; or not, for character
// data alone, where they are safe and keep the text short.
enum class Quotes { kEscaped, kKept };

// Appends `text` to `out` with & < > (and, as `quotes` says, " and ') as
// character references and every other byte as it is. Escaping > keeps
// "]]>" out of XML too.
inline void AppendMarkupEscaped(std::string& out, std::string_view text,
                                Quotes quotes) {
  for (const char byte : text) {
    switch (byte) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        if (quotes == Quotes::kEscaped) {
          out += "&quot;";
        } else {
          out += byte;
        }
        break;
      case '\'':
        if (quotes == Quotes::kEscaped) {
          out += "&#39;";
        } else {
          out += byte;
        }
        break;
      default:
        out += byte;
    }
  }
}

// Appends `text` to `out` as a CSS string in double quotes: " \ and every
// byte below 0x20 or 0x7F as a hexadecimal escape ("\22 "), and & < > too,
// so that the string may stand in a <style> element of HTML or XML as it
// is. Other bytes (UTF-8 too) are kept.
inline void AppendCssString(std::string& out, std::string_view text) {
  constexpr char kDigits[] = "0123456789abcdef";
  out += '"';
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (code < 0x20 || code == 0x7F || byte == '"' || byte == '\\' ||
        byte == '&' || byte == '<' || byte == '>') {
      out += '\\';
      if (code >= 0x10) out += kDigits[code >> 4];
      out += kDigits[code & 15];
      // The blank ends the escape, so that a hexadecimal digit after it
      // stays a character of its own.
      out += ' ';
    } else {
      out += byte;
    }
  }
  out += '"';
}

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_MARKUP_TEXT_H_
