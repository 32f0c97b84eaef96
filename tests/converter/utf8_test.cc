// The UTF-8 helper: sequences read under the maximal-subpart rule (the
// rows of the Unicode standard's own examples of U+FFFD substitution), the
// boundaries of each length, validity wherever the bad byte falls against
// the 8- and 16-byte scans, and the counting helpers.

#include "converter/text/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/converter/test_support.h"

namespace textreel::text {
namespace {

using textreel::testing::Bytes;

constexpr char32_t kInvalid = 0xFFFD;

// Reads `bytes` step by step: each valid sequence's code point, kInvalid
// for each invalid one.
std::u32string ReadAll(std::string_view bytes) {
  std::u32string read;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Step step = ReadUtf8(data + i, bytes.size() - i);
    EXPECT_GE(step.length, 1u);
    read += step.valid ? step.code_point : kInvalid;
    i += step.length;
  }
  return read;
}

std::vector<std::uint32_t> Codes(const std::u32string& text) {
  return std::vector<std::uint32_t>(text.begin(), text.end());
}

struct SubpartCase {
  const char* name;
  std::string bytes;
  std::u32string read;
};

TEST(ReadUtf8, EachMaximalSubpartIsOneReplacement) {
  const std::u32string eight(8, kInvalid);
  const std::vector<SubpartCase> cases = {
      // The four rows the Unicode standard gives for its U+FFFD
      // substitution of maximal subparts.
      {"non-shortest forms: every byte on its own",
       Bytes("\xC0\xAF\xE0\x80\xBF\xF0\x81\x82\x41"), eight + U"A"},
      {"surrogates: every byte on its own",
       Bytes("\xED\xA0\x80\xED\xBF\xBF\xED\xAF\x41"), eight + U"A"},
      {"past U+10FFFF, 0xFF and lone continuations",
       Bytes("\xF4\x91\x92\x93\xFF\x41\x80\xBF\x42"),
       std::u32string(5, kInvalid) + U"A" + std::u32string(2, kInvalid) + U"B"},
      {"sequences cut short: one replacement each",
       Bytes("\xE1\x80\xE2\xF0\x91\x92\xF1\xBF\x41"),
       std::u32string(4, kInvalid) + U"A"},
      // Around them.
      {"a cut sequence at the very end", Bytes("a\xF0\x9F\x98"),
       U"a" + std::u32string(1, kInvalid)},
      {"a lead byte before a lead byte", Bytes("\xC3\xC3\xA9"),
       std::u32string(1, kInvalid) + U"\u00E9"},
      {"F5 and above start nothing", Bytes("\xF5\x80\xF8\xFE"),
       std::u32string(4, kInvalid)},
  };
  for (const SubpartCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Codes(ReadAll(c.bytes)), Codes(c.read));
    EXPECT_FALSE(IsValidUtf8(c.bytes));
  }
}

TEST(ReadUtf8, TheBoundariesOfEachLengthAreRead) {
  struct BoundaryCase {
    std::string bytes;
    char32_t code_point;
  };
  const std::vector<BoundaryCase> cases = {
      {Bytes("\x00"), 0x0},
      {Bytes("\x7F"), 0x7F},
      {Bytes("\xC2\x80"), 0x80},
      {Bytes("\xDF\xBF"), 0x7FF},
      {Bytes("\xE0\xA0\x80"), 0x800},
      {Bytes("\xED\x9F\xBF"), 0xD7FF},
      {Bytes("\xEE\x80\x80"), 0xE000},
      {Bytes("\xEF\xBF\xBF"), 0xFFFF},
      {Bytes("\xF0\x90\x80\x80"), 0x10000},
      {Bytes("\xF4\x8F\xBF\xBF"), 0x10FFFF},
  };
  for (const BoundaryCase& c : cases) {
    SCOPED_TRACE(static_cast<std::uint32_t>(c.code_point));
    const Utf8Step step = ReadUtf8(
        reinterpret_cast<const unsigned char*>(c.bytes.data()), c.bytes.size());
    EXPECT_TRUE(step.valid);
    EXPECT_EQ(static_cast<std::uint32_t>(step.code_point),
              static_cast<std::uint32_t>(c.code_point));
    EXPECT_EQ(step.length, c.bytes.size());
    // Appending gives the same bytes back.
    std::string appended = "x";
    AppendUtf8(appended, c.code_point);
    EXPECT_EQ(appended, "x" + c.bytes);
    EXPECT_TRUE(IsValidUtf8(c.bytes));
  }
}

// The scans skip ASCII a word and a block at a time: a bad byte must be
// found at every offset, and a sequence that straddles a block edge read.
TEST(IsValidUtf8, FindsTheBadByteWhereverItFalls) {
  struct Piece {
    const char* name;
    std::string bytes;
    bool valid;
  };
  const std::vector<Piece> pieces = {
      {"a lone continuation", Bytes("\x80"), false},
      {"a sequence cut by ASCII", Bytes("\xE2\x82") + "z", false},
      {"a sequence cut by the end", Bytes("\xE2\x82"), false},
      {"an encoded surrogate", Bytes("\xED\xB0\x80"), false},
      {"a four-byte character", "\U0001F600", true},
      {"a three-byte character", "\u2500", true},
  };
  for (const Piece& piece : pieces) {
    for (std::size_t offset = 0; offset <= 40; ++offset) {
      SCOPED_TRACE(std::string(piece.name) + " at " + std::to_string(offset));
      const std::string text = std::string(offset, 'a') + piece.bytes;
      EXPECT_EQ(IsValidUtf8(text), piece.valid);
      EXPECT_EQ(IsValidUtf8(text + std::string(40, 'b')), piece.valid);
    }
  }
}

TEST(Utf8Census, CountsTheSameHoweverTheTextIsCut) {
  // Each text is fed in pieces of every size from 1 byte to the whole, so
  // that every sequence is cut at every place: the census must count what
  // the text holds as a whole, which is read off the text itself.
  struct CensusCase {
    const char* name;
    std::string text;
    std::int64_t multibyte;
    std::int64_t invalid;
    std::uint64_t first_invalid;
  };
  const std::vector<CensusCase> cases = {
      {"ASCII", "plain text", 0, 0, 0},
      {"one sequence of each length", "a\u00E9\u20AC\U0001F600z", 3, 0, 0},
      {"sequences one after another", "\u2500\u2500\u2588\U0001F600", 4, 0, 0},
      {"a sequence cut short at the end", Bytes("ab\xE2\x94"), 0, 1, 2},
      {"a lone continuation byte",
       Bytes("ab\x80"
             "cd"),
       0, 1, 2},
      {"a lead byte before ASCII, then a sequence",
       Bytes("\xE2"
             "abc\u00E9"),
       1, 1, 0},
      {"an overlong form: two subparts", Bytes("\xC0\xAF"), 0, 2, 0},
      {"a surrogate: three subparts", Bytes("\xC3\xA9\xED\xA0\x80"), 1, 3, 2},
      {"past U+10FFFF: four subparts", Bytes("\xF4\x90\x80\x80"), 0, 4, 0},
      {"a cut sequence before a whole one, counted once",
       Bytes("x\xF0\x9F\x98\xF0\x9F\x98\x80"), 1, 1, 1},
      {"bytes no sequence begins with, among valid ones",
       Bytes("\u00E9\xFF"
             "b\xFE\u2500"),
       2, 2, 2},
  };
  for (const CensusCase& c : cases) {
    for (std::size_t piece = 1; piece <= c.text.size(); ++piece) {
      SCOPED_TRACE(::testing::Message() << c.name << ", pieces of " << piece);
      Utf8Census census;
      for (std::size_t at = 0; at < c.text.size(); at += piece) {
        census.Feed(std::string_view(c.text).substr(at, piece));
      }
      census.Finish();
      EXPECT_EQ(census.multibyte(), c.multibyte);
      EXPECT_EQ(census.invalid(), c.invalid);
      if (c.invalid > 0) {
        EXPECT_EQ(census.first_invalid(), c.first_invalid);
      }
      EXPECT_EQ(census.size(), c.text.size());
    }
  }
  Utf8Census nothing;
  nothing.Finish();
  EXPECT_EQ(nothing.invalid(), 0) << "nothing fed is valid";
}

TEST(PrintableAsciiLength, StopsAtTheFirstOtherByte) {
  // The bytes just outside 0x20 to 0x7E, and some further off.
  const std::vector<unsigned char> stops = {0x00, 0x09, 0x0A, 0x1B, 0x1F,
                                            0x7F, 0x80, 0xC3, 0xFF};
  for (const unsigned char stop : stops) {
    for (std::size_t offset = 0; offset <= 40; ++offset) {
      SCOPED_TRACE(std::to_string(stop) + " at " + std::to_string(offset));
      // Both ends of the printable range before it.
      std::string text;
      for (std::size_t k = 0; k < offset; ++k) text += k % 2 ? '~' : ' ';
      text += static_cast<char>(stop);
      text += "after";
      EXPECT_EQ(PrintableAsciiLength(text), offset);
    }
  }
  EXPECT_EQ(PrintableAsciiLength(""), 0u);
  EXPECT_EQ(PrintableAsciiLength(std::string(37, 'q')), 37u);
}

TEST(HasCodePointPastBmp, FindsALeadByteOfFourAnywhere) {
  const struct {
    const char* name;
    std::string text;
    bool past;
  } cases[] = {
      {"nothing", "", false},
      {"ASCII", std::string(40, 'a'), false},
      {"two and three bytes", "\u00E9\u20AC\uFFFD", false},
      {"an emoji alone", "\U0001F600", true},
      {"the last code point", "\U0010FFFF", true},
      {"after a long run", std::string(37, ' ') + "\U0001F99C", true},
      {"bytes past F4, no lead", Bytes("\xF5\xFF"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(HasCodePointPastBmp(c.text), c.past);
  }
}

TEST(CodePointBytes, CountsWholeSequences) {
  struct CountCase {
    const char* name;
    std::string text;
    std::size_t count;
    std::size_t bytes;
  };
  const std::vector<CountCase> cases = {
      {"none of an empty text", "", 3, 0},
      {"ASCII", "abc", 2, 2},
      {"one of each length", "a\u00E9\u20AC\U0001F600", 4, 10},
      {"the first three", "a\u00E9\u20AC\U0001F600", 3, 6},
      {"more than the text holds", "\u00E9", 5, 2},
      {"a cell with a mark", "e\u0301x", 2, 3},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CodePointBytes(c.text, c.count), c.bytes);
  }
  EXPECT_EQ(CountCodePoints("a\u00E9\u20AC\U0001F600"), 4u);
  EXPECT_EQ(CountCodePoints(""), 0u);
  // Leading continuation bytes make one code point, as CodePointBytes
  // steps over them.
  EXPECT_EQ(CountCodePoints(Bytes("\x80\x80") + "a"), 2u);
  EXPECT_EQ(CodePointBytes(Bytes("\x80\x80") + "a", 1), 2u);
}

}  // namespace
}  // namespace textreel::text
