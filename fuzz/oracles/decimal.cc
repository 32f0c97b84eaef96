// The decimal reader and writer.

#include "fuzz/oracles/decimal.h"

namespace textreel::fuzz {

std::optional<std::int64_t> PlainInteger(std::string_view text) {
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0'))
    return std::nullopt;
  std::int64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + (digit - '0');
  }
  return value;
}

std::string NumberText(std::int64_t value) { return std::to_string(value); }

}  // namespace textreel::fuzz
