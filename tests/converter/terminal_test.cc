// The terminal emulator on what the reference emulator cannot check: the
// same cells as the frame file's decoder for the same text (clusters the
// reference splits included), a stream cut anywhere, invalid UTF-8, a
// cluster that grows wide, the rows a change touches, the cursor's shape,
// the synchronized update, and random bytes that must leave the screen
// whole. The sequences themselves are checked against xterm.js in
// tests/terminal.

#include "converter/terminal/terminal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "converter/text/text_row.h"
#include "tests/converter/test_support.h"

namespace textreel::terminal {
namespace {

using text::CellStyle;
using text::CursorShape;
using text::TextRow;
using textreel::testing::Bytes;

std::vector<TextRow> Rows(const Terminal& terminal) {
  std::vector<TextRow> rows(static_cast<std::size_t>(terminal.rows()));
  for (int row = 0; row < terminal.rows(); ++row) {
    terminal.ReadRow(row, rows[static_cast<std::size_t>(row)]);
  }
  return rows;
}

// The first row of a screen `columns` wide after `input`.
TextRow FirstRow(int columns, std::string_view input) {
  Terminal terminal(columns, 2);
  terminal.Feed(input);
  TextRow row;
  terminal.ReadRow(0, row);
  return row;
}

TEST(Terminal, GivesTheCellsTheFrameFileDecoderGives) {
  // Lines without tabs or controls, which a terminal and a frame file
  // read alike; clusters the reference emulator splits are among them.
  const std::string_view kLines[] = {
      "plain ASCII text",
      "\x1B[1;31mred bold\x1B[0m then \x1B[38;5;208;48;2;1;2;3mmore",
      "e\u0301 a\u0308\u0323 \x1B[32me\x1B[1m\u0301",
      "\u6F22\u5B57 and \uFF21",
      "\U0001F468\u200D\U0001F469\u200D\U0001F467 family",
      "\U0001F44D\U0001F3FD thumbs, \U0001F1E9\U0001F1EA flag",
      "\u2764\uFE0F heart, \u2764 text heart",
      "\x1B[7m  \x1B[0m inverse blanks, trailing blanks   ",
      "\x1B[4:3mcurly\x1B[24m \x1B[9mstrike\x1B[29m \x1B[2mfaint",
  };
  for (const std::string_view line : kLines) {
    SCOPED_TRACE(line);
    Terminal terminal(80, 2);
    terminal.Feed(line);
    TextRow expected;
    CellStyle style;
    text::DecodeCounts counts;
    text::DecodeLine(line, text::TextEncoding::kUtf8, style, expected, counts);
    TextRow row;
    terminal.ReadRow(0, row);
    EXPECT_EQ(row, expected);
  }
}

TEST(Terminal, AStreamCutAnywhereGivesTheSameScreen) {
  const std::string kStreams[] = {
      "ab\x1B[31;1mc\u0301\r\n\u6F22\x1B]0;title\x07\x1B(0lqk\x1B(B\x1B[2;3H"
      "\U0001F468\u200D\U0001F469x\x1B[?1049h\x1B[3;1Hz\x1B[?1049l\x1B[K",
      "\x1B[2;3r\x1B[3;1H\n\n\x1B[38:2::9:8:7m\xE2\x9D\xA4\xEF\xB8\x8F"
      "\x1BP1$r\x1B\\\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA\x1B[5@\x1B[2P",
  };
  for (const std::string& stream : kStreams) {
    Terminal whole(12, 4);
    whole.Feed(stream);
    const std::vector<TextRow> expected = Rows(whole);
    for (std::size_t cut = 1; cut < stream.size(); ++cut) {
      SCOPED_TRACE(cut);
      Terminal pieces(12, 4);
      pieces.Feed(std::string_view(stream).substr(0, cut));
      pieces.Feed(std::string_view(stream).substr(cut));
      EXPECT_EQ(Rows(pieces), expected);
      EXPECT_EQ(pieces.cursor(), whole.cursor());
      EXPECT_EQ(pieces.alternate_screen(), whole.alternate_screen());
    }
  }
}

TEST(Terminal, ShowsEachInvalidUtf8SequenceAsOneReplacementCell) {
  struct Case {
    std::string input;
    std::string text;
    std::int64_t invalid;
  };
  const Case kCases[] = {
      // A byte that starts no sequence, and a lead cut by ASCII.
      {"a\xFF"
       "b\xC3(c",
       "a\uFFFDb\uFFFD(c", 2},
      // A lead and one continuation cut by an escape sequence.
      {"\xE6\xBC\x1B[31mz", "\uFFFDz", 1},
      // An overlong form and a surrogate: one subpart a byte.
      {"\xE0\x80x\xED\xA0y", "\uFFFD\uFFFDx\uFFFD\uFFFDy", 4},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FirstRow(20, c.input).text, c.text);
    Terminal terminal(20, 2);
    terminal.Feed(c.input);
    EXPECT_EQ(terminal.counts().invalid_sequences, c.invalid);
  }
  // Cut by a control: U+FFFD, then the CR acts.
  Terminal terminal(20, 2);
  terminal.Feed("ab\xF0\x9F\x98\r!");
  TextRow row;
  terminal.ReadRow(0, row);
  EXPECT_EQ(row.text, "!b\uFFFD");
  EXPECT_EQ(terminal.counts().invalid_sequences, 1);
}

TEST(Terminal, AClusterThatGrowsWideTakesTwoColumns) {
  struct Case {
    const char* name;
    std::string input;
    // The first two rows' text, and the columns of each cell of the row
    // that holds the cluster.
    std::string first_row;
    std::string second_row;
    int cluster_row;
    std::vector<int> widths;
    int cursor_row;
    int cursor_column;
  };
  const Case kCases[] = {
      {"an emoji selector takes the next column",
       "a\u2764\uFE0Fb",
       "a\u2764\uFE0F"
       "b",
       "",
       0,
       {1, 2, 1},
       0,
       3},
      {"in the last column the cluster moves to the next row",
       "abc\U0001F1E9\U0001F1EAx",
       "abc",
       "\U0001F1E9\U0001F1EAx",
       1,
       {2, 1},
       1,
       3},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Terminal terminal(4, 3);
    terminal.Feed(c.input);
    const std::vector<TextRow> rows = Rows(terminal);
    EXPECT_EQ(rows[0].text, c.first_row);
    EXPECT_EQ(rows[1].text, c.second_row);
    std::vector<int> widths;
    for (const text::CellShape& shape : rows[c.cluster_row].shapes) {
      widths.push_back(shape.columns);
    }
    EXPECT_EQ(widths, c.widths);
    EXPECT_EQ(terminal.cursor().row, c.cursor_row);
    EXPECT_EQ(terminal.cursor().column, c.cursor_column);
  }
}

TEST(Terminal, ClearingBeforeAFrameLeavesABegunSequenceUnbroken) {
  Terminal terminal(6, 2);
  terminal.Feed("\x1B[44mold\r\nrows\x1B[3");
  terminal.ClearAndHome();
  EXPECT_EQ(terminal.cursor().row, 0);
  EXPECT_EQ(terminal.cursor().column, 0);
  // The blanks take the background in force, as ESC [2J erases.
  TextRow row;
  terminal.ReadRow(1, row);
  EXPECT_EQ(row.text, "      ");
  ASSERT_EQ(row.runs.size(), 1u);
  EXPECT_EQ(row.runs[0].style.background, 0x0000EEu);
  // The colour sequence cut by the clearing ends after it.
  terminal.Feed("1mx");
  terminal.ReadRow(0, row);
  EXPECT_EQ(row.text, "x     ");
  ASSERT_EQ(row.runs.size(), 2u);
  EXPECT_EQ(row.runs[0].style.foreground, 0xCD0000u);
  EXPECT_EQ(row.runs[0].style.background, 0x0000EEu);
  EXPECT_EQ(row.runs[1].style.foreground, text::kDefaultColor);
}

TEST(Terminal, ShowsConcealedCellsBlankInTheirColours) {
  const TextRow row = FirstRow(10, "a\x1B[8;41mb\u6F22\x1B[28mc\x1B[0m");
  // The wide character takes its two columns as two blanks.
  EXPECT_EQ(row.text, "a   c");
  EXPECT_EQ(row.columns, 5);
  ASSERT_EQ(row.runs.size(), 2u);
  EXPECT_EQ(row.runs[0].cells, 1u);
  EXPECT_EQ(row.runs[1].cells, 4u);
  EXPECT_EQ(row.runs[1].style.background, 0xCD0000u);
  EXPECT_EQ(row.runs[1].style.flags, 0);
}

TEST(Terminal, AHyperlinkChangesNoCell) {
  const TextRow row =
      FirstRow(10, "\x1B]8;;http://example.com\x1B\\link\x1B]8;;\x1B\\");
  EXPECT_EQ(row.text, "link");
  ASSERT_EQ(row.runs.size(), 1u);
  EXPECT_TRUE(row.runs[0].style.IsDefault());
}

TEST(Terminal, ResolvesColourNumbersThroughThePaletteAProgramSet) {
  struct Case {
    const char* input;
    std::uint32_t foreground;
  };
  const Case kCases[] = {
      {"\x1B]4;1;rgb:12/34/56\x07\x1B[31mx", 0x123456},
      {"\x1B]4;1;rgb:f/8/0\x07\x1B[31mx", 0xFF8800},
      {"\x1B]4;1;rgb:ffff/0000/8080\x1B\\\x1B[31mx", 0xFF0080},
      {"\x1B]4;196;#abcdef\x07\x1B[38;5;196mx", 0xABCDEF},
      {"\x1B]4;9;#fff\x07\x1B[91mx", 0xF0F0F0},
      // Two colours in one string.
      {"\x1B]4;0;#000001;2;#000002\x07\x1B[32mx", 0x000002},
      // Reset whole and one by one.
      {"\x1B]4;1;#010203\x07\x1B]104\x07\x1B[31mx", 0xCD0000},
      {"\x1B]4;1;#010203;2;#040506\x07\x1B]104;1\x07\x1B[31mx", 0xCD0000},
      // A query, a name, an index past 255 and a badly spelled colour change
      // nothing.
      {"\x1B]4;1;?\x07\x1B]4;1;red\x07\x1B]4;256;#010203\x07"
       "\x1B]4;1;rgb:1/2\x07\x1B[31mx",
       0xCD0000},
      // 24-bit colours do not go through the palette.
      {"\x1B]4;1;#010203\x07\x1B[38;2;205;0;0mx", 0xCD0000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    const TextRow row = FirstRow(5, c.input);
    ASSERT_EQ(row.runs.size(), 1u);
    EXPECT_EQ(row.runs[0].style.foreground, c.foreground);
  }
}

TEST(Terminal, AResetReturnsToTheTerminalsOwnPalette) {
  // A theme's red is the terminal's own: the program's colour 1 goes back
  // to it on every reset, and a 24-bit colour stays what it says.
  struct Case {
    const char* input;
    std::uint32_t foreground;
  };
  const Case kCases[] = {
      {"\x1B[31mx", 0x00AA00},
      {"\x1B]4;1;#010203\x07\x1B[31mx", 0x010203},
      {"\x1B]4;1;#010203\x07\x1B]104\x07\x1B[31mx", 0x00AA00},
      {"\x1B]4;1;#010203\x07\x1B]104;1\x07\x1B[31mx", 0x00AA00},
      {"\x1B]4;1;#010203\x07\x1B"
       "c\x1B[31mx",
       0x00AA00},
      {"\x1B[38;2;205;0;0mx", 0xCD0000},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    Terminal terminal(5, 2);
    terminal.SetPaletteColor(1, 0x00AA00);
    terminal.Feed(c.input);
    TextRow row;
    terminal.ReadRow(0, row);
    ASSERT_EQ(row.runs.size(), 1u);
    EXPECT_EQ(row.runs[0].style.foreground, c.foreground);
  }
}

TEST(Terminal, KeepsTheDefaultColoursAProgramSet) {
  Terminal terminal(5, 1);
  EXPECT_EQ(terminal.default_foreground(), text::kDefaultColor);
  terminal.Feed("\x1B]10;rgb:aa/bb/cc\x07\x1B]11;#102030\x07x");
  EXPECT_EQ(terminal.default_foreground(), 0xAABBCCu);
  EXPECT_EQ(terminal.default_background(), 0x102030u);
  TextRow row;
  terminal.ReadRow(0, row);
  EXPECT_TRUE(row.runs[0].style.IsDefault());
  terminal.Feed("\x1B]110\x07\x1B]10;#010101;#020202\x07");
  EXPECT_EQ(terminal.default_foreground(), 0x010101u);
  EXPECT_EQ(terminal.default_background(), 0x020202u);
  terminal.Feed("\x1B]111\x07");
  EXPECT_EQ(terminal.default_background(), text::kDefaultColor);
}

TEST(Terminal, MarksTheRowsAChangeTouches) {
  struct Case {
    const char* name;
    std::string input;
    std::vector<int> touched;
  };
  const Case kCases[] = {
      {"text on one row", "\x1B[3;1Hx", {2}},
      {"a cursor move alone", "\x1B[2;2H", {}},
      {"an SGR alone", "\x1B[31m", {}},
      {"a line erased", "\x1B[2;1H\x1B[K", {1}},
      {"the region scrolled", "\x1B[2;3r\x1B[3;1H\n", {1, 2}},
      {"the alternate screen", "\x1B[?1049h", {0, 1, 2, 3}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Terminal terminal(5, 4);
    terminal.Feed("a\r\nb\r\nc\r\nd");
    terminal.ClearTouched();
    terminal.Feed(c.input);
    std::vector<int> touched;
    for (int row = 0; row < terminal.rows(); ++row) {
      if (terminal.RowTouched(row)) touched.push_back(row);
    }
    EXPECT_EQ(touched, c.touched);
  }
}

TEST(Terminal, TakesTheCursorShapeFromDecscusr) {
  struct Case {
    const char* input;
    CursorShape shape;
    bool blinking;
  };
  const Case kCases[] = {
      {"", CursorShape::kBlock, false},
      {"\x1B[0 q", CursorShape::kBlock, true},
      {"\x1B[2 q", CursorShape::kBlock, false},
      {"\x1B[3 q", CursorShape::kUnderline, true},
      {"\x1B[4 q", CursorShape::kUnderline, false},
      {"\x1B[5 q", CursorShape::kBar, true},
      {"\x1B[6 q", CursorShape::kBar, false},
      // Out of range: left as it was.
      {"\x1B[6 q\x1B[7 q", CursorShape::kBar, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.input);
    Terminal terminal(5, 2);
    terminal.Feed(c.input);
    EXPECT_EQ(terminal.cursor().shape, c.shape);
    EXPECT_EQ(terminal.cursor().blinking, c.blinking);
  }
}

TEST(Terminal, ReportsASynchronizedUpdateWhileItIsOpen) {
  Terminal terminal(5, 2);
  EXPECT_FALSE(terminal.synchronized_update());
  terminal.Feed("\x1B[?2026");
  EXPECT_FALSE(terminal.synchronized_update());
  terminal.Feed("h");
  EXPECT_TRUE(terminal.synchronized_update());
  terminal.Feed("abc\x1B[?2026l");
  EXPECT_FALSE(terminal.synchronized_update());
}

TEST(Terminal, ClampsHugeParametersToTheScreen) {
  Terminal terminal(10, 4);
  // Right and down past the edges: the last column of the last row.
  terminal.Feed("\x1B[99999999C\x1B[99999999Bx");
  TextRow row;
  terminal.ReadRow(3, row);
  EXPECT_EQ(row.text, "         x");
  // A region to past the bottom is the whole screen, which homes the
  // cursor; an insertion of more cells than the row holds clears it.
  terminal.Feed("\x1B[1;99999r\x1B[4;1H\x1B[99999999@");
  EXPECT_EQ(terminal.cursor().row, 3);
  terminal.ReadRow(3, row);
  EXPECT_EQ(row.columns, 0);
}

TEST(Terminal, RandomBytesLeaveTheScreenWhole) {
  // Pieces of sequences, text of every width and resizes, in any order:
  // the cursor stays on the screen and no row is wider than it.
  const std::string_view kPieces[] = {
      "\x1B[",  "\x1B]",  "\x1BP",      "\x1B",   "\x1B(0",     "\x1B)0",
      "\x0E",   "\x0F",   "1",          "99999",  ";",          ":",
      "?",      "m",      "H",          "r",      "J",          "K",
      "@",      "P",      "L",          "M",      "S",          "T",
      "X",      "b",      "h",          "l",      "1049",       "2026",
      "6",      "7",      "\r",         "\n",     "\b",         "\t",
      "\x07",   "\x18",   "\x1B\\",     "a",      "q",          "\u6F22",
      "\u0301", "\uFE0F", "\U0001F1E9", "\u200D", "\U0001F468", "\xE6\xBC",
      "\xFF",   " ",
  };
  std::mt19937 random(20261225);
  for (int round = 0; round < 300; ++round) {
    Terminal terminal(1 + static_cast<int>(random() % 12),
                      1 + static_cast<int>(random() % 6));
    for (int step = 0; step < 200; ++step) {
      if (random() % 50 == 0) {
        terminal.Resize(1 + static_cast<int>(random() % 12),
                        1 + static_cast<int>(random() % 6));
      }
      terminal.Feed(kPieces[random() % std::size(kPieces)]);
      const text::FrameCursor cursor = terminal.cursor();
      ASSERT_GE(cursor.row, 0);
      ASSERT_LT(cursor.row, terminal.rows());
      ASSERT_GE(cursor.column, 0);
      ASSERT_LT(cursor.column, terminal.columns());
    }
    for (const TextRow& row : Rows(terminal)) {
      ASSERT_LE(row.columns, terminal.columns());
    }
  }
}

}  // namespace
}  // namespace textreel::terminal
