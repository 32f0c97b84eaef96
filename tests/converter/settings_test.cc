#include "converter/settings.h"

#include <gtest/gtest.h>

#include <optional>

namespace textreel {
namespace {

struct NumberCase {
  const char* text;
  std::optional<std::int64_t> number;
};

TEST(ParseFieldNumber, ReadsTheFieldNumberRule) {
  const NumberCase cases[] = {
      {"25", 25},
      {"  25", 25},  // leading blanks are skipped
      {"+7", 7},
      {"-5", -5},
      {"$32", 50},  // hexadecimal
      {"$1f", 31},
      {"$1F", 31},
      {"-$a", -10},
      {"0", 0},
      {"007", 7},
      {"99999999999999999999999", INT64_MAX},  // saturates
      // Texts without a number:
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"+", std::nullopt},
      {"$", std::nullopt},
      {"25 ", std::nullopt},   // a trailing blank
      {"\t25", std::nullopt},  // a tab is not a blank here
      {"2 5", std::nullopt},
      {"$g", std::nullopt},
      {"12a", std::nullopt},
      {"+-1", std::nullopt},
      {" $ 1", std::nullopt},
  };
  for (const NumberCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << '"' << c.text << '"');
    EXPECT_EQ(ParseFieldNumber(c.text), c.number);
  }
}

}  // namespace
}  // namespace textreel
