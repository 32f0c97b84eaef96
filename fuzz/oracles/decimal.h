// Decimal numbers as the page checks read and spell them: a strict reader
// of plain integers and the decimal text of an integer. Signs, fractions
// and what the number means are left to the callers.

#ifndef TEXTREEL_FUZZ_ORACLES_DECIMAL_H_
#define TEXTREEL_FUZZ_ORACLES_DECIMAL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textreel::fuzz {

// A decimal integer without sign or leading zero, of at most 18 digits.
std::optional<std::int64_t> PlainInteger(std::string_view text);

// The decimal text of `value`, a "-" before a negative one.
std::string NumberText(std::int64_t value);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_ORACLES_DECIMAL_H_
