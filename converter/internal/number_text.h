// Whole numbers as the pages spell them: digits in a base, no sign but a
// minus, no leading zeros, through std::to_chars into a small buffer of
// their own, for every writer that spells numbers into a page.

#ifndef TEXTREEL_CONVERTER_INTERNAL_NUMBER_TEXT_H_
#define TEXTREEL_CONVERTER_INTERNAL_NUMBER_TEXT_H_

#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace textreel::internal {

// The digits of one number, in base 2 to 36 (lower-case letters).
class NumberText {
 public:
  explicit NumberText(std::int64_t value, int base = 10) {
    size_ = static_cast<std::size_t>(
        std::to_chars(digits_.data(), digits_.data() + digits_.size(), value,
                      base)
            .ptr -
        digits_.data());
  }
  std::string_view view() const { return {digits_.data(), size_}; }

 private:
  // The longest: 64 binary digits and a minus.
  std::array<char, 65> digits_;
  std::size_t size_ = 0;
};

inline void AppendNumber(std::string& out, std::int64_t value, int base = 10) {
  out += NumberText(value, base).view();
}

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_NUMBER_TEXT_H_
