// Escape sequences on their own: where the text resumes after each kind,
// and the xterm palette's three parts. What an SGR does to a style is
// tested through DecodeLine in text_row_test.cc.

#include "converter/text/sgr.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace textreel::text {
namespace {

TEST(ReadEscapeSequence, ReturnsWhereTheTextResumes) {
  struct EscapeCase {
    const char* name;
    std::string line;  // the ESC at 1, after an 'a'
    std::size_t resumes;
    std::int64_t dropped;
  };
  const std::vector<EscapeCase> cases = {
      {"an SGR", "a\x1B[1;31mb", 8, 0},
      {"another CSI", "a\x1B[2Jb", 5, 1},
      {"a CSI broken by a control, which is text", "a\x1B[1\x01", 4, 1},
      {"an OSC ended by BEL", "a\x1B]0;t\ab", 7, 1},
      {"an OSC ended by ESC \\", "a\x1B]0;t\x1B\\b", 8, 1},
      {"an OSC ended by another ESC, which starts a sequence",
       "a\x1B]0;t\x1B[1m", 6, 1},
      {"a string cut by the line end", "a\x1BPq", 4, 1},
      {"ESC, intermediates and a final byte", "a\x1B(Bb", 4, 1},
      {"ESC before a byte that starts nothing", "a\x1B\x01", 2, 1},
      {"ESC at the line end", "a\x1B", 2, 1},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    CellStyle style;
    DecodeCounts counts;
    EXPECT_EQ(ReadEscapeSequence(c.line, 1, style, counts), c.resumes);
    EXPECT_EQ(counts.dropped_escapes, c.dropped);
  }
}

TEST(PaletteColor, TheSixteenTheCubeAndTheGreys) {
  EXPECT_EQ(PaletteColor(0), 0x000000u);
  EXPECT_EQ(PaletteColor(1), 0xCD0000u);
  EXPECT_EQ(PaletteColor(15), 0xFFFFFFu);
  // The cube: 16 + 36 r + 6 g + b, levels 0, 95, 135, 175, 215, 255.
  EXPECT_EQ(PaletteColor(16), 0x000000u);
  EXPECT_EQ(PaletteColor(16 + 36 * 1 + 6 * 2 + 3), 0x5F87AFu);
  EXPECT_EQ(PaletteColor(231), 0xFFFFFFu);
  // The greys: 8 + 10 n.
  EXPECT_EQ(PaletteColor(232), 0x080808u);
  EXPECT_EQ(PaletteColor(255), 0xEEEEEEu);
}

}  // namespace
}  // namespace textreel::text
