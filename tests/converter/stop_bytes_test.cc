// FindStopByte on its own, adding to the frame file rows of
// line_tally_test.cc what they leave out: every byte value in every place
// around the sixteen-byte steps, so that only CR, LF and 0x1A stop the
// search, and ranges against an unmapped page, so that a block read past
// the end or before the start faults in every build.

#include "converter/internal/stop_bytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tests/converter/guard_pages.h"

namespace textreel::internal {
namespace {

using textreel::testing::Against;
using textreel::testing::AgainstName;
using textreel::testing::GuardedPage;

const char* SearchName(StopSearch search) {
  return search == StopSearch::kSse2 ? "Sse2" : "Portable";
}

bool IsStopByte(unsigned char byte) {
  return byte == '\r' || byte == '\n' || byte == 0x1A;
}

class StopBytesTest : public ::testing::TestWithParam<StopSearch> {
 protected:
  void SetUp() override {
    if (!StopSearchAvailable(GetParam())) {
      GTEST_SKIP() << SearchName(GetParam()) << " is not in this build";
    }
  }

  // The search over `bytes` copied against the end or the start of the
  // guarded page.
  std::size_t FindIn(std::string_view bytes, Against against) {
    const char* begin = page_.Place(bytes, against);
    return FindStopByteWith(GetParam(), begin, begin + bytes.size());
  }

  GuardedPage page_;
};

// Lengths up to two blocks and a bit, then around the fourth block's end.
bool LengthToTry(std::size_t length) {
  return length <= 34 || (length >= 63 && length <= 65);
}

// Each byte value alone among letters, in every place of every length
// tried: a value that is not CR, LF or 0x1A (0x0B, 0x0D | 0x80, 0x1B ...)
// must not stop the search, whichever lane it falls in.
TEST_P(StopBytesTest, OnlyCarriageReturnLineFeedAnd1AStop) {
  for (std::size_t length = 1; length <= 65; ++length) {
    if (!LengthToTry(length)) continue;
    for (std::size_t place = 0; place < length; ++place) {
      for (int value = 0; value < 256; ++value) {
        std::string bytes(length, 'x');
        bytes[place] = static_cast<char>(value);
        const std::size_t expected =
            IsStopByte(static_cast<unsigned char>(value)) ? place : length;
        ASSERT_EQ(FindIn(bytes, Against::kEnd), expected)
            << "byte " << value << " at offset " << place << " of " << length;
      }
    }
  }
}

// A whole range of one byte value: a value next to a stop byte in every
// lane at once must still not stop the search.
TEST_P(StopBytesTest, ARangeOfOneByteValueStopsAtOnceOrNotAtAll) {
  for (const std::size_t length : {1u, 15u, 16u, 17u, 32u, 33u, 48u}) {
    for (int value = 0; value < 256; ++value) {
      const std::string bytes(length, static_cast<char>(value));
      const std::size_t expected =
          IsStopByte(static_cast<unsigned char>(value)) ? 0 : length;
      ASSERT_EQ(FindIn(bytes, Against::kEnd), expected)
          << length << " bytes of value " << value;
    }
  }
}

struct GuardCase {
  const char* name;
  std::string bytes;
  std::size_t expected;
};

// Against either guard page: the search must stop at the range's end
// without a load that reaches past it, and must not start before it.
TEST_P(StopBytesTest, ReadsNothingOutsideTheRange) {
  std::vector<GuardCase> cases = {{"empty range", "", 0}};
  for (const std::size_t length :
       {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 48u, 49u, 255u, 256u}) {
    const std::string letters(length, 'x');
    cases.push_back({"no stop byte", letters, length});
    cases.push_back(
        {"LF as the last byte", letters.substr(1) + "\n", length - 1});
    cases.push_back({"0x1A as the first byte", "\x1A" + letters.substr(1), 0});
  }
  for (const Against against : {Against::kEnd, Against::kStart}) {
    SCOPED_TRACE(AgainstName(against));
    for (const GuardCase& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << c.name << ", " << c.bytes.size() << " bytes");
      EXPECT_EQ(FindIn(c.bytes, against), c.expected);
    }
  }
}

// FindStopByte itself, which takes the best search of the build.
TEST(FindStopByte, StopsAtTheFirstStopByteAndReadsNothingPastTheEnd) {
  GuardedPage page;
  const std::string bytes = std::string(40, 'x') + "\r\n" + std::string(9, 'y');
  const char* begin = page.Place(bytes, Against::kEnd);
  EXPECT_EQ(FindStopByte(begin, begin + bytes.size()), 40u);
  EXPECT_EQ(FindStopByte(begin + 42, begin + bytes.size()), 9u);
}

INSTANTIATE_TEST_SUITE_P(
    EachSearch, StopBytesTest,
    ::testing::Values(StopSearch::kPortable, StopSearch::kSse2),
    [](const ::testing::TestParamInfo<StopSearch>& param_info) {
      return std::string(SearchName(param_info.param));
    });

}  // namespace
}  // namespace textreel::internal
