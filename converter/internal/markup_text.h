// Text escaped for HTML and XML, for the writers of pages and SVGs.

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

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_MARKUP_TEXT_H_
