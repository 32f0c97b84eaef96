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

// A delay text longer than the settings hold is kept as its number, so
// that the page gets the delay that passed the check.
TEST(KeptDelayText, KeepsTheAcceptedDelayWhateverTheTextsLength) {
  const struct {
    std::string text;
    std::string kept;
  } cases[] = {
      {"300", "300"},
      {"  300", "  300"},  // a text that fits stays as it was typed
      {std::string(32, ' ') + "5", "5"},
      {std::string(30, ' ') + "1000", "1000"},
      {std::string(40, ' ') + "+$10", "16"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(KeptDelayText(c.text).view(), c.kept);
  }
}

}  // namespace
}  // namespace textreel
