// AppendJsonString on its own: every byte value, alone and among others,
// against JSON's rule for a string: the quote and the backslash after a
// backslash, the bytes below 0x20 as \u00XX, every other byte as it is.

#include "converter/internal/json_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace textreel::internal {
namespace {

std::string ExpectedForByte(unsigned char byte) {
  if (byte == '"') return "\\\"";
  if (byte == '\\') return "\\\\";
  if (byte < 0x20) {
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", byte);
    return escape;
  }
  return std::string(1, static_cast<char>(byte));
}

TEST(AppendJsonString, EscapesExactlyWhatJsonRequires) {
  std::string all;
  std::string expected_all = "\"";
  for (int code = 0; code < 256; ++code) {
    const auto byte = static_cast<unsigned char>(code);
    const std::string alone(1, static_cast<char>(byte));
    std::string out = "x";
    AppendJsonString(out, alone);
    EXPECT_EQ(out, "x\"" + ExpectedForByte(byte) + "\"") << code;
    all += "ab";
    all += alone;
    expected_all += "ab" + ExpectedForByte(byte);
  }
  expected_all += '"';
  std::string out;
  AppendJsonString(out, all);
  EXPECT_EQ(out, expected_all);
  out.clear();
  AppendJsonString(out, "");
  EXPECT_EQ(out, "\"\"");
}

}  // namespace
}  // namespace textreel::internal
