#include "converter/internal/number_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace textreel::internal {
namespace {

TEST(NumberText, SpellsNumbersAsPrintfDoesAndInOtherBases) {
  // Base 10 against printf; other bases written out by hand.
  for (const std::int64_t value :
       {std::int64_t{0}, std::int64_t{7}, std::int64_t{-7}, std::int64_t{10},
        std::int64_t{999999}, std::int64_t{1} << 40, INT64_MAX, INT64_MIN}) {
    char expected[32];
    std::snprintf(expected, sizeof expected, "%lld",
                  static_cast<long long>(value));
    EXPECT_EQ(NumberText(value).view(), expected);
  }
  struct BaseCase {
    std::int64_t value;
    int base;
    const char* text;
  };
  const BaseCase cases[] = {
      {35, 36, "z"},
      {36, 36, "10"},
      {255, 16, "ff"},
      {-255, 16, "-ff"},
      {5, 2, "101"},
      {INT64_MIN, 2,
       "-1000000000000000000000000000000000000000000000000000000000000000"},
  };
  for (const BaseCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(NumberText(c.value, c.base).view(), c.text);
  }
  std::string out = "x=";
  AppendNumber(out, 42);
  AppendNumber(out, 35, 36);
  EXPECT_EQ(out, "x=42z") << "appends to what the text holds";
}

}  // namespace
}  // namespace textreel::internal
