// A position in a text and the few ways the JSON and XML readers move it
// on. Both languages take the same four bytes for blanks; everything a
// reader reads beyond blanks and fixed words is left to the reader.

#ifndef TEXTREEL_FUZZ_ORACLES_TEXT_CURSOR_H_
#define TEXTREEL_FUZZ_ORACLES_TEXT_CURSOR_H_

#include <cstddef>
#include <string_view>

namespace textreel::fuzz {

// A reader derives from it and reads `text_` at `at_`.
class TextCursor {
 protected:
  explicit TextCursor(std::string_view text) : text_(text) {}

  bool AtEnd() const { return at_ >= text_.size(); }
  // The byte at `at_`; only when not AtEnd().
  char Peek() const { return text_[at_]; }

  // Moves past blanks (space, tab, LF, CR); true when there was one.
  bool SkipBlanks() {
    const std::size_t start = at_;
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' ||
                        Peek() == '\r'))
      ++at_;
    return at_ > start;
  }

  // Moves past `word` when the text goes on with it; false, unmoved,
  // otherwise.
  bool TakeWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_ORACLES_TEXT_CURSOR_H_
