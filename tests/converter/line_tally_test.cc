// The survey's line count and the frame source's search for a line's end,
// each variant on its own: every row of one table of frame file bytes runs
// through every variant this processor can run, and must give what a
// byte-by-byte reading of the line rules gives.

#include "converter/internal/line_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "converter/internal/stop_bytes.h"
#include "tests/converter/test_support.h"

namespace textreel::internal {
namespace {

using textreel::testing::Bytes;

// The frame source's line capacity, the cap it gives TallyLines.
constexpr std::size_t kCap = 255;

// What tallying a whole file leaves behind.
struct Tallied {
  std::int64_t count = 0;
  std::size_t longest = 0;
  std::size_t carried = 0;
  bool after_carriage_return = false;
  std::size_t end_of_data = 0;  // offset of the first 0x1A, or the size
  // Lines of kCap bytes or more, and the number (from 1) of the first.
  std::int64_t at_cap = 0;
  std::int64_t first_at_cap = 0;

  bool operator==(const Tallied&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Tallied& tallied) {
  return out << "{count " << tallied.count << ", longest " << tallied.longest
             << ", carried " << tallied.carried << ", after CR "
             << tallied.after_carriage_return << ", end of data "
             << tallied.end_of_data << ", at cap " << tallied.at_cap
             << " from line " << tallied.first_at_cap << "}";
}

// The line rules read byte by byte: CR, CR LF and LF each end a line, the
// first 0x1A ends the data, and a line counts at most kCap bytes towards
// the longest. The open line at the end is carried, not counted.
Tallied SplitByteByByte(std::string_view bytes) {
  Tallied tallied;
  std::size_t line = 0;
  std::size_t at = 0;
  for (; at < bytes.size() && bytes[at] != '\x1A'; ++at) {
    if (bytes[at] != '\r' && bytes[at] != '\n') {
      ++line;
      continue;
    }
    ++tallied.count;
    tallied.longest = std::max(tallied.longest, std::min(line, kCap));
    if (line >= kCap && tallied.at_cap++ == 0) {
      tallied.first_at_cap = tallied.count;
    }
    line = 0;
    if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
      ++at;
    }
  }
  tallied.carried = line;
  tallied.end_of_data = at;
  // A CR that ended the data without its LF: an LF in the next buffer would
  // complete it. Once a 0x1A has ended the data, nothing is next.
  tallied.after_carriage_return =
      at == bytes.size() && at > 0 && bytes[at - 1] == '\r';
  return tallied;
}

// Feeds `bytes` to TallyLinesWith in calls that end at the offsets in
// `call_ends` (ascending, the last the size), as the frame source feeds its
// buffers, until a 0x1A ends the data. Each call gets a copy of exactly its
// bytes, so that a sanitizer sees any read past them.
Tallied TallyInCalls(TallyVariant variant, std::string_view bytes,
                     const std::vector<std::size_t>& call_ends) {
  LineTallyState state;
  Tallied tallied;
  tallied.end_of_data = bytes.size();
  std::size_t from = 0;
  for (const std::size_t to : call_ends) {
    const std::vector<char> call(bytes.begin() + from, bytes.begin() + to);
    const std::size_t used =
        TallyLinesWith(variant, call.data(), call.size(), kCap, state);
    if (used < call.size()) {
      tallied.end_of_data = from + used;
      break;
    }
    from = to;
  }
  tallied.count = state.count;
  tallied.longest = state.longest;
  tallied.carried = state.carried;
  tallied.after_carriage_return = state.after_carriage_return;
  tallied.at_cap = state.at_cap;
  tallied.first_at_cap = state.first_at_cap;
  return tallied;
}

// Lines of the given lengths, each ended by `line_end`; each line repeats
// one letter, the next letter for the next line.
std::string Lines(std::initializer_list<std::size_t> lengths,
                  std::string_view line_end) {
  std::string bytes;
  char letter = 'a';
  for (const std::size_t length : lengths) {
    bytes.append(length, letter);
    bytes += line_end;
    letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1);
  }
  return bytes;
}

// `count` lines of lengths from 0 to `longest` in a scattered order, each
// ended by `line_end`.
std::string ManyLines(int count, std::size_t longest,
                      std::string_view line_end) {
  std::string bytes;
  for (int line = 0; line < count; ++line) {
    bytes.append((static_cast<std::size_t>(line) * 37) % (longest + 1),
                 static_cast<char>('a' + line % 26));
    bytes += line_end;
  }
  return bytes;
}

// Letters, CRs and LFs in a fixed pseudo-random order, so that blocks and
// their boundaries fall on every mix of line ends.
std::string LettersAndLineEnds(std::size_t size) {
  std::string bytes;
  std::uint32_t state = 2024;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    const std::uint32_t pick = (state >> 8) % 10;
    bytes += pick < 2 ? '\r' : pick < 4 ? '\n' : 'x';
  }
  return bytes;
}

std::string Repeat(std::string_view text, int times) {
  std::string bytes;
  for (int i = 0; i < times; ++i) bytes += text;
  return bytes;
}

struct TallyCase {
  const char* name;
  std::string bytes;
};

// Offsets in the names count from the start of the file, so "byte 63" is
// the last of the first block of 64.
const std::vector<TallyCase>& Cases() {
  static const std::vector<TallyCase> cases = {
      {"empty input", ""},
      {"LF ends a line", "ab\ncd\n"},
      {"CR ends a line", "ab\rcd\r"},
      {"CR LF ends a line", "ab\r\ncd\r\n"},
      {"LF then CR is two line ends", "ab\n\rcd\n"},
      {"empty lines with each line end", "\n\r\n\r\r\n\n"},
      {"CR LF across the first block boundary (CR is byte 63)",
       std::string(63, 'a') + "\r\n" + Lines({70, 3}, "\r\n")},
      {"CR LF across a later block boundary (CR is byte 127)",
       std::string(127, 'a') + "\r\n" + Lines({64, 0}, "\r\n")},
      {"CR as byte 63 followed by a letter",
       std::string(63, 'a') + "\r" + Lines({70, 3}, "\n")},
      {"LF as byte 63 and again as byte 64",
       std::string(63, 'a') + "\n\n" + Lines({70}, "\n")},
      {"CR as the last byte", "ab\r"},
      {"CR as the last byte of one whole block", std::string(63, 'a') + "\r"},
      {"0x1A in the middle of a line", Bytes("ab\r\ncd\x1A"
                                             "ef\r\n")},
      {"0x1A as the first byte", Bytes("\x1A"
                                       "ab\r\n")},
      {"0x1A as byte 63",
       std::string(61, 'a') + "\r\n\x1A" + Lines({70, 3}, "\r\n")},
      {"0x1A as byte 64",
       std::string(62, 'a') + "\r\n\x1A" + Lines({70, 3}, "\r\n")},
      {"0x1A between a CR and its LF",
       std::string(70, 'a') + "\r\x1A\n" + Lines({2}, "\n")},
      {"0x1A ends a long open line", std::string(300, 'a') + "\x1A\n"},
      {"0x1A after blocks of lines",
       ManyLines(20, 40, "\r\n") + "\x1A" + ManyLines(20, 40, "\r\n")},
      {"a line longer than the cap", std::string(300, 'a') + "\nxy\n"},
      {"a line exactly at the cap", std::string(kCap, 'a') + "\r\nz"},
      {"a line one past the cap", std::string(kCap + 1, 'a') + "\rz\r"},
      {"lines of about 64 bytes among short ones",
       Lines({3, 10, 62, 63, 64, 65, 5, 0, 30}, "\n")},
      {"a last line without a line end", "ab\ncd"},
      {"an open line over several blocks", std::string(200, 'a')},
      {"blocks of LF lines only", ManyLines(60, 40, "\n")},
      {"blocks of CR LF lines only", ManyLines(60, 40, "\r\n")},
      {"blocks of CR lines only", ManyLines(60, 40, "\r")},
      {"blocks of nothing but line ends",
       std::string(130, '\n') + Repeat("\r\n", 70) + std::string(130, '\r')},
      {"long lines of each line end over many blocks",
       ManyLines(12, 300, "\n") + ManyLines(12, 300, "\r\n") +
           ManyLines(12, 300, "\r")},
      {"TAB, NUL and high bytes are ordinary",
       Bytes("a\tb\0c\xA7\xE4\xFF\r\n") + std::string(64, '\0') + "\n"},
      {"letters and line ends at random", LettersAndLineEnds(1500)},
  };
  return cases;
}

const char* VariantName(TallyVariant variant) {
  switch (variant) {
    case TallyVariant::kPortable:
      return "Portable";
    case TallyVariant::kSse2:
      return "Sse2";
    case TallyVariant::kAvx2:
      return "Avx2";
  }
  return "?";
}

class TallyLinesTest : public ::testing::TestWithParam<TallyVariant> {};

// Every row runs in one call, in two calls split at every offset (so that
// each CR LF is also split between calls, with a whole block on either
// side where the row is long enough), and in calls of a few fixed sizes.
TEST_P(TallyLinesTest, AgreesWithAByteByByteSplitterWhereverTheCallsEnd) {
  const TallyVariant variant = GetParam();
  if (!TallyVariantAvailable(variant)) {
    GTEST_SKIP() << VariantName(variant)
                 << " does not run on this processor or in this build";
  }
  for (const TallyCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::size_t size = c.bytes.size();
    const Tallied expected = SplitByteByByte(c.bytes);
    EXPECT_EQ(TallyInCalls(variant, c.bytes, {size}), expected)
        << "in one call";
    for (std::size_t cut = 0; cut <= size; ++cut) {
      const Tallied tallied = TallyInCalls(variant, c.bytes, {cut, size});
      EXPECT_EQ(tallied, expected) << "in two calls, the first of " << cut;
      if (tallied != expected) break;
    }
    for (const std::size_t piece : {1u, 3u, 64u, 65u, 100u}) {
      std::vector<std::size_t> call_ends;
      for (std::size_t end = piece; end < size; end += piece) {
        call_ends.push_back(end);
      }
      call_ends.push_back(size);
      EXPECT_EQ(TallyInCalls(variant, c.bytes, call_ends), expected)
          << "in calls of " << piece << " bytes";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachVariant, TallyLinesTest,
    ::testing::Values(TallyVariant::kPortable, TallyVariant::kSse2,
                      TallyVariant::kAvx2),
    [](const ::testing::TestParamInfo<TallyVariant>& param_info) {
      return std::string(VariantName(param_info.param));
    });

// The offset of the first CR, LF or 0x1A, or the size.
std::size_t FirstStopByteByByte(std::string_view bytes) {
  return std::min(bytes.find_first_of(std::string_view("\r\n\x1A")),
                  bytes.size());
}

// FindStopByteWith on a copy of exactly `bytes`, for the sanitizer's sake.
std::size_t FindStopIn(StopSearch search, std::string_view bytes) {
  const std::vector<char> copy(bytes.begin(), bytes.end());
  return FindStopByteWith(search, copy.data(), copy.data() + copy.size());
}

const char* SearchName(StopSearch search) {
  return search == StopSearch::kSse2 ? "Sse2" : "Portable";
}

class FindStopByteTest : public ::testing::TestWithParam<StopSearch> {};

// From every start and up to every end of each row, so that the stop byte
// and the end fall at every place in and after the sixteen-byte steps.
TEST_P(FindStopByteTest, FindsTheFirstStopByteFromEveryStartToEveryEnd) {
  const StopSearch search = GetParam();
  if (!StopSearchAvailable(search)) {
    GTEST_SKIP() << SearchName(search) << " is not in this build";
  }
  for (const TallyCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::string_view bytes = c.bytes;
    for (std::size_t from = 0; from <= bytes.size(); ++from) {
      const std::string_view rest = bytes.substr(from);
      ASSERT_EQ(FindStopIn(search, rest), FirstStopByteByByte(rest))
          << "from offset " << from;
    }
    for (std::size_t to = 0; to <= bytes.size(); ++to) {
      const std::string_view start = bytes.substr(0, to);
      ASSERT_EQ(FindStopIn(search, start), FirstStopByteByByte(start))
          << "up to offset " << to;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachSearch, FindStopByteTest,
    ::testing::Values(StopSearch::kPortable, StopSearch::kSse2),
    [](const ::testing::TestParamInfo<StopSearch>& param_info) {
      return std::string(SearchName(param_info.param));
    });

}  // namespace
}  // namespace textreel::internal
