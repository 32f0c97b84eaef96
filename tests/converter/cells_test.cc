// Clusters and widths: GraphemeBreak, which answers pairs of Others from
// its own table, against utf8proc asked directly for every code point of
// the Basic Multilingual Plane and a share of the planes above it; the
// width of clusters; the characters that stand for bytes.

#include "converter/text/cells.h"

#include <gtest/gtest.h>
#include <utf8proc.h>

#include <cstdint>
#include <string>
#include <vector>

namespace textreel::text {
namespace {

std::uint32_t Code(char32_t code_point) { return code_point; }

bool IsScalarValue(char32_t code_point) {
  return code_point < 0xD800 || (code_point > 0xDFFF && code_point <= 0x10FFFF);
}

TEST(GraphemeBreak, AgreesWithUtf8procAfterEveryKindOfCharacter) {
  // Code points of many break classes before the pair: ASCII, box
  // drawing, a Devanagari consonant and virama, a Hangul L and LV, a
  // combining mark, ZWJ, a regional indicator, an emoji base, a prepended
  // mark, a spacing mark.
  const std::vector<char32_t> befores = {
      'a',    ' ',    0x2500,  0x0915,  0x094D, 0x1100, 0xAC00,
      0x0301, 0x200D, 0x1F1E6, 0x1F468, 0x0600, 0x0903, 0x00E9};
  int differences = 0;
  for (const char32_t before : befores) {
    for (char32_t after = 0x20; after <= 0x10FFFF; ++after) {
      if (!IsScalarValue(after) || (after >= 0x10000 && after % 16 != 0 &&
                                    !(after >= 0x1F000 && after < 0x20000))) {
        continue;
      }
      // A cluster of `before` alone, and `before` after an 'x' that it
      // joined or not: the states a cluster reaches the pair with.
      for (int prior = 0; prior < 2; ++prior) {
        std::int32_t library_state = 0;
        if (prior == 1) {
          utf8proc_grapheme_break_stateful('x', before, &library_state);
        }
        std::int32_t state = library_state;
        const bool library = utf8proc_grapheme_break_stateful(
            static_cast<utf8proc_int32_t>(before),
            static_cast<utf8proc_int32_t>(after), &library_state);
        const bool ours = GraphemeBreak(before, after, state);
        if (library != ours || (!library && state != library_state)) {
          if (++differences <= 10) {
            ADD_FAILURE() << std::hex << "U+" << Code(before) << " U+"
                          << Code(after) << " prior " << prior;
          }
        }
        if (ours) {
          EXPECT_EQ(state, 0);
        }
      }
    }
  }
  EXPECT_EQ(differences, 0);
}

TEST(ClusterWidth, WideForWideCharactersAndEmojiPresentation) {
  struct WidthCase {
    const char* name;
    std::u32string cluster;
    int columns;
  };
  const std::vector<WidthCase> cases = {
      {"ASCII", U"a", 1},
      {"box drawing", U"\u2500", 1},
      {"a CJK ideograph", U"\u6F22", 2},
      {"a fullwidth letter", U"\uFF21", 2},
      {"a base and a mark", U"e\u0301", 1},
      {"a narrow character made emoji by VS16", U"\u2764\uFE0F", 2},
      {"one regional indicator", U"\U0001F1E9", 1},
      {"two regional indicators", U"\U0001F1E9\U0001F1EA", 2},
      {"a wide emoji", U"\U0001F600", 2},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClusterWidth width;
    for (const char32_t code_point : c.cluster) width.Add(code_point);
    EXPECT_EQ(width.columns(), c.columns);
  }
}

TEST(Cells, CharactersThatStandForBytes) {
  EXPECT_EQ(Code(ControlPicture(0x00)), Code(U'\u2400'));
  EXPECT_EQ(Code(ControlPicture(0x1B)), Code(U'\u241B'));
  EXPECT_EQ(Code(ControlPicture(0x1F)), Code(U'\u241F'));
  EXPECT_EQ(Code(ControlPicture(0x7F)), Code(U'\u2421'));
  EXPECT_EQ(Code(Windows1252Character(0x80)), Code(U'\u20AC'));
  EXPECT_EQ(Code(Windows1252Character(0x81)), Code(kReplacementCharacter));
  EXPECT_EQ(Code(Windows1252Character(0x9F)), Code(U'\u0178'));
  EXPECT_EQ(Code(Windows1252Character(0xA0)), Code(U'\u00A0'));
  EXPECT_EQ(Code(Windows1252Character(0xFF)), Code(U'\u00FF'));
  EXPECT_TRUE(ShowsAsReplacement(0x80));
  EXPECT_TRUE(ShowsAsReplacement(0x9F));
  EXPECT_FALSE(ShowsAsReplacement(0xA0));
  EXPECT_TRUE(ShowsAsReplacement(0xFFFE));
  EXPECT_FALSE(ShowsAsReplacement(0xFFFD));
}

}  // namespace
}  // namespace textreel::text
