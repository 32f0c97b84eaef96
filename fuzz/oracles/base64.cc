// The base64 reader: whole groups of four, the last one padded.

#include "fuzz/oracles/base64.h"

#include <cstddef>
#include <cstdint>

#include "fuzz/check.h"

namespace textreel::fuzz {

std::string DecodeBase64(std::string_view text) {
  Check(text.size() % 4 == 0, "the page's data is not whole base64 groups");
  const auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int padding = 0;
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int value = k >= 4 - static_cast<std::size_t>(padding)
                            ? (text[i + k] == '=' ? 0 : -1)
                            : digit(text[i + k]);
      Check(value >= 0, "the page's data holds a byte that is not base64");
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    Check((padding != 1 || (group & 0xFF) == 0) &&
              (padding != 2 || (group & 0xFFFF) == 0),
          "the page's data has padding bits that are not zero");
    bytes += static_cast<char>(group >> 16);
    if (padding < 2) bytes += static_cast<char>(group >> 8 & 0xFF);
    if (padding < 1) bytes += static_cast<char>(group & 0xFF);
  }
  return bytes;
}

}  // namespace textreel::fuzz
