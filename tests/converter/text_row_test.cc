// Lines of the frame file read as rows of cells: clusters and widths,
// invalid bytes, controls, windows-1252, SGR styles and their runs, dropped
// escapes, the column limit and the trimming of trailing blanks.

#include "converter/text/text_row.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "tests/converter/test_support.h"

namespace textreel::text {

// Decodes single lines and reads the resulting rows back cell by cell. Decode makes one DecodeLine
// call and gathers its outputs; CellTexts, CellWidths and CellStyles then unpack the row, so that
// the case tables can list plain cells, widths and styles. A style goes into a call as the state
// at the line's start and comes out as the state at its end. ExpectConsistent checks the row's own
// bookkeeping beside the expected values, partly with IsValidUtf8, which has a table of its own at
// the end. PrintTo stands outside the unnamed namespace because GoogleTest finds it by
// argument-dependent lookup, which would not look in there.
void PrintTo(const CellStyle& style, std::ostream* out) {
  *out << std::hex << "{fg " << style.foreground << ", bg " << style.background
       << ", flags " << int{style.flags} << "}" << std::dec;
}

namespace {

using textreel::testing::Bytes;

// The value of a colour channel that no SGR has set, and the one that 39 and 49 put back. It is
// not the same as a set black, 0x000000, which SGR 30 and 40 give.
constexpr std::uint32_t kDefault = kDefaultColor;

// What one DecodeLine call gives, with a new row and new counts for each call, so that the numbers
// a test reads belong to a single line.
struct Decoded {
  TextRow row;
  // True when cells were left out at the column limit. Trimmed blanks and escapes past the limit
  // do not set it.
  bool cut = false;
  DecodeCounts counts;
  // The style in force after the line's last byte, which may differ from that of its last cell:
  // "a" followed by ESC [31m has a plain cell and leaves red here.
  CellStyle style_after;
};

// The style is taken by value, so DecodeLine changes a copy and a test can pass the same starting
// style to several calls.
Decoded Decode(std::string_view line,
               TextEncoding encoding = TextEncoding::kUtf8,
               CellStyle style = {}) {
  Decoded decoded;
  decoded.cut = DecodeLine(line, encoding, style, decoded.row, decoded.counts);
  // Copied after the call, since DecodeLine updates its style argument in place; copied earlier,
  // it would be the starting style.
  decoded.style_after = style;
  return decoded;
}

// The text of each cell, found from the code point counts of the shapes.
std::vector<std::string> CellTexts(const TextRow& row) {
  std::vector<std::string> cells;
  std::size_t at = 0;
  for (const CellShape& shape : row.shapes) {
    std::size_t end = at;
    for (int k = 0; k < shape.code_points && end < row.text.size(); ++k) {
      ++end;
      while (end < row.text.size() && (row.text[end] & 0xC0) == 0x80) ++end;
    }
    cells.push_back(row.text.substr(at, end - at));
    at = end;
  }
  // Shapes that count too few code points leave a tail that the cells alone would not show.
  EXPECT_EQ(at, row.text.size()) << "text left over after the last cell";
  return cells;
}

std::vector<int> CellWidths(const TextRow& row) {
  std::vector<int> widths;
  for (const CellShape& shape : row.shapes) widths.push_back(shape.columns);
  return widths;
}

// The style of each cell, from the runs.
std::vector<CellStyle> CellStyles(const TextRow& row) {
  std::vector<CellStyle> styles;
  for (const StyleRun& run : row.runs) {
    // A run of no cells would add nothing to the list below and pass unseen, so it is checked
    // here.
    EXPECT_GT(run.cells, 0u) << "an empty run";
    styles.insert(styles.end(), run.cells, run.style);
  }
  return styles;
}

// Checks what every row must hold, whatever the line.
void ExpectConsistent(const TextRow& row) {
  int columns = 0;
  for (const CellShape& shape : row.shapes) {
    // A cell without a code point would have no text to show, and zero-width characters on their
    // own still take a column, so neither count may be 0.
    EXPECT_GE(shape.code_points, 1);
    EXPECT_LE(shape.code_points, kMaxCellCodePoints);
    EXPECT_TRUE(shape.columns == 1 || shape.columns == 2);
    columns += shape.columns;
  }
  EXPECT_EQ(row.columns, columns);
  EXPECT_LE(row.columns, kMaxColumns);
  EXPECT_EQ(CellStyles(row).size(), row.shapes.size());
  // Starts at 1 to compare each run with the one before it; a row of no runs or one has nothing to
  // compare. Neighbours of equal style must be a single run.
  for (std::size_t i = 1; i < row.runs.size(); ++i) {
    EXPECT_FALSE(row.runs[i - 1].style == row.runs[i].style)
        << "runs " << i - 1 << " and " << i << " were not merged";
  }
  // Holds for invalid input and windows-1252 too, because the row stores the replacement or
  // converted characters, not the line's bytes.
  EXPECT_TRUE(IsValidUtf8(row.text));
}

std::string Repeat(std::string_view piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// The cells of a tab: one blank each.
std::vector<std::string> Blanks(int count) {
  return std::vector<std::string>(count, " ");
}

// Takes the first list by value and extends that copy. The tab cases use it to put the blanks
// between the cells before and after the tab.
std::vector<std::string> Concat(std::vector<std::string> first,
                                const std::vector<std::string>& blanks,
                                const std::vector<std::string>& last) {
  first.insert(first.end(), blanks.begin(), blanks.end());
  first.insert(first.end(), last.begin(), last.end());
  return first;
}

// A line and the cells it must give; `cells` and `widths` run in parallel, one entry a cell.
struct CellCase {
  const char* name;
  // A std::string and not a C string, because one of the lines begins with a NUL byte.
  std::string line;
  TextEncoding encoding;
  std::vector<std::string> cells;
  std::vector<int> widths;
  // Counts malformed UTF-8 only. A C1 control or an undefined windows-1252 byte also shows as
  // U+FFFD but adds nothing here.
  std::int64_t invalid_sequences;
};

// A replacement covers the longest start of a sequence that could still have become valid. F0 9F
// 98 before "x" is such a start, so its three bytes give one U+FFFD; in E0 80 AF the 80 may not
// follow E0, so each byte gives its own. Tab blanks are counted in columns, not cells: after one
// wide character the tab stands at column 2 and makes 6 blanks to reach 8.
TEST(DecodeLine, ClustersWidthsAndReplacements) {
  constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
  constexpr TextEncoding kWindows1252 = TextEncoding::kWindows1252;
  const std::vector<CellCase> cases = {
      {"printable ASCII, one cell a byte",
       "a b~",
       kUtf8,
       {"a", " ", "b", "~"},
       {1, 1, 1, 1},
       0},
      {"an empty line", "", kUtf8, {}, {}, 0},
      {"a combining mark joins its base",
       "e\u0301x",
       kUtf8,
       {"e\u0301", "x"},
       {1, 1},
       0},
      {"a combining mark that starts the line is a cell of its own",
       "\u0301a",
       kUtf8,
       {"\u0301", "a"},
       {1, 1},
       0},
      {"a zero-width space takes one column",
       "a\u200Bb",
       kUtf8,
       {"a", "\u200B", "b"},
       {1, 1, 1},
       0},
      {"CJK characters are wide",
       "\u6F22\u5B57a",
       kUtf8,
       {"\u6F22", "\u5B57", "a"},
       {2, 2, 1},
       0},
      {"a ZWJ family is one wide cell",
       "\U0001F468\u200D\U0001F469\u200D\U0001F467x",
       kUtf8,
       {"\U0001F468\u200D\U0001F469\u200D\U0001F467", "x"},
       {2, 1},
       0},
      {"a skin tone modifier joins its emoji",
       "\U0001F44D\U0001F3FD",
       kUtf8,
       {"\U0001F44D\U0001F3FD"},
       {2},
       0},
      {"VS16 makes a heart wide",
       "\u2764\uFE0Fa",
       kUtf8,
       {"\u2764\uFE0F", "a"},
       {2, 1},
       0},
      {"a heart without VS16 is narrow",
       "\u2764a",
       kUtf8,
       {"\u2764", "a"},
       {1, 1},
       0},
      {"a pair of regional indicators is a wide flag, a third one narrow",
       "\U0001F1E9\U0001F1EA\U0001F1EB",
       kUtf8,
       {"\U0001F1E9\U0001F1EA", "\U0001F1EB"},
       {2, 1},
       0},
      {"marks past the cell's limit are dropped",
       "a" + Repeat("\u0301", kMaxCellCodePoints + 5) + "b",
       kUtf8,
       {"a" + Repeat("\u0301", kMaxCellCodePoints - 1), "b"},
       {1, 1},
       0},

      // Invalid UTF-8: one U+FFFD for each maximal subpart.
      {"a lone continuation byte",
       Bytes("a\x80"
             "b"),
       kUtf8,
       {"a", "\uFFFD", "b"},
       {1, 1, 1},
       1},
      {"a sequence cut short by the line end",
       Bytes("a\xE2\x82"),
       kUtf8,
       {"a", "\uFFFD"},
       {1, 1},
       1},
      {"a sequence cut short by an ASCII byte",
       Bytes("\xF0\x9F\x98x"),
       kUtf8,
       {"\uFFFD", "x"},
       {1, 1},
       1},
      {"an overlong two-byte form: C0 starts nothing",
       Bytes("\xC0\xAF"),
       kUtf8,
       {"\uFFFD", "\uFFFD"},
       {1, 1},
       2},
      {"an overlong three-byte form",
       Bytes("\xE0\x80\xAF"),
       kUtf8,
       {"\uFFFD", "\uFFFD", "\uFFFD"},
       {1, 1, 1},
       3},
      {"an encoded surrogate",
       Bytes("\xED\xA0\x80"),
       kUtf8,
       {"\uFFFD", "\uFFFD", "\uFFFD"},
       {1, 1, 1},
       3},
      {"a value past U+10FFFF",
       Bytes("\xF4\x90\x80\x80"),
       kUtf8,
       std::vector<std::string>(4, "\uFFFD"),
       {1, 1, 1, 1},
       4},
      {"a combining mark after an invalid byte is a cell of its own",
       Bytes("\xFF\xCC\x81"),
       kUtf8,
       {"\uFFFD", "\u0301"},
       {1, 1},
       1},

      // Controls show as pictures, never as nothing.
      {"C0 controls and DEL",
       Bytes("\x00\x01\x1F\x7F"),
       kUtf8,
       {"\u2400", "\u2401", "\u241F", "\u2421"},
       {1, 1, 1, 1},
       0},
      {"C1 controls and the two noncharacters, not counted as invalid",
       "\u0085\u009F\uFFFE\uFFFF",
       kUtf8,
       {"\uFFFD", "\uFFFD", "\uFFFD", "\uFFFD"},
       {1, 1, 1, 1},
       0},
      {"a combining mark after a control is a cell of its own",
       "\x01\u0301",
       kUtf8,
       {"\u2401", "\u0301"},
       {1, 1},
       0},

      // Tabs.
      {"a tab goes to column 8", "a\tb", kUtf8, Concat({"a"}, Blanks(7), {"b"}),
       std::vector<int>(9, 1), 0},
      {"a tab at a stop goes to the next one", "12345678\tb", kUtf8,
       Concat({"1", "2", "3", "4", "5", "6", "7", "8"}, Blanks(8), {"b"}),
       std::vector<int>(17, 1), 0},
      {"a tab counts the columns of a wide cell",
       "\u6F22\tb",
       kUtf8,
       Concat({"\u6F22"}, Blanks(6), {"b"}),
       {2, 1, 1, 1, 1, 1, 1, 1},
       0},

      // windows-1252.
      {"windows-1252: the euro, an undefined byte, a Latin-1 letter",
       Bytes("\x80\x81\xE4\x9F"),
       kWindows1252,
       {"\u20AC", "\uFFFD", "\u00E4", "\u0178"},
       {1, 1, 1, 1},
       0},
      {"windows-1252: each byte its own cell, controls as pictures",
       Bytes("e\xB4\x01\x7F"),
       kWindows1252,
       {"e", "\u00B4", "\u2401", "\u2421"},
       {1, 1, 1, 1},
       0},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded decoded = Decode(c.line, c.encoding);
    ExpectConsistent(decoded.row);
    EXPECT_EQ(CellTexts(decoded.row), c.cells);
    EXPECT_EQ(CellWidths(decoded.row), c.widths);
    EXPECT_EQ(decoded.counts.invalid_sequences, c.invalid_sequences);
    // None of these lines comes near the column limit, so a cut would mean that columns were
    // miscounted.
    EXPECT_FALSE(decoded.cut);
  }
}

// `parameters` is what stands between ESC [ and the final m; `before` is the style on entry and
// `after` the one expected on the next cell.
struct SgrCase {
  const char* parameters;
  CellStyle before;
  CellStyle after;
};

// The escape inside b's marks is what tells a joined cluster from a restarted one. Joined, it has
// 1 + 20 + 20 = 41 code points, 9 over the limit of 32; restarted at the escape, it would be 21
// and 20, both within the limit, and a's cluster alone would be counted.
TEST(DecodeLine, CountsTheCodePointsACellDrops) {
  // Each cluster keeps its first kMaxCellCodePoints code points: a base
  // with 37 marks drops 6, one with 40 drops 9, an escape among the marks
  // ending neither; a cluster at the limit drops none.
  const Decoded decoded = Decode(
      "a" + Repeat("\u0301", 37) + "b" + Repeat("\u0301", 20) + "\x1B[31m" +
      Repeat("\u0301", 20) + " c" + Repeat("\u0301", kMaxCellCodePoints - 1));
  // The cells are a, b, the blank and c. The blank also ends b's cluster, so the marks that follow
  // belong to c.
  EXPECT_EQ(CellTexts(decoded.row).size(), 4u);
  EXPECT_EQ(decoded.counts.long_clusters, 2);
  EXPECT_EQ(decoded.counts.dropped_code_points, 6 + 9);
}

// Indexed colours follow the xterm palette. For 110, 110 - 16 = 94 = 2 * 36 + 3 * 6 + 4, and the
// cube's levels 2, 3 and 4 are 0x87, 0xAF and 0xD7. From 232 on come greys in steps of 10: 232 is
// 8 (0x08) and 255 is 8 + 23 * 10 = 238 (0xEE). The colon form may carry a colour space field
// before the three components, empty or a number, which is not taken for red.
TEST(DecodeLine, SgrSetsTheStyleOfTheCellsAfterIt) {
  const CellStyle plain;
  // A start that differs from plain in colour and flags. From plain, an ignored sequence and a
  // reset would look alike; from this one, "38:5:999" must leave everything and "0" must clear
  // everything.
  const CellStyle bold_red{0xCD0000, kDefault, kBold};
  const std::vector<SgrCase> cases = {
      {"0", bold_red, plain},
      {"", bold_red, plain},
      {"1", plain, {kDefault, kDefault, kBold}},
      {"2", plain, {kDefault, kDefault, kFaint}},
      {"1;2;22", plain, plain},
      {"3", plain, {kDefault, kDefault, kItalic}},
      {"3;23", plain, plain},
      {"4", plain, {kDefault, kDefault, kUnderline}},
      {"21", plain, {kDefault, kDefault, kUnderline}},
      {"4:3", plain, {kDefault, kDefault, kUnderline}},
      {"4:0",
       {kDefault, kDefault, kUnderline | kBold},
       {kDefault, kDefault, kBold}},
      {"4;24", plain, plain},
      {"7", plain, {kDefault, kDefault, kInverse}},
      {"7;27", plain, plain},
      {"9", plain, {kDefault, kDefault, kStrike}},
      {"9;29", plain, plain},
      {"30", plain, {0x000000, kDefault, 0}},
      {"31", plain, {0xCD0000, kDefault, 0}},
      {"37", plain, {0xE5E5E5, kDefault, 0}},
      {"90", plain, {0x7F7F7F, kDefault, 0}},
      {"94", plain, {0x5C5CFF, kDefault, 0}},
      {"97", plain, {0xFFFFFF, kDefault, 0}},
      {"40", plain, {kDefault, 0x000000, 0}},
      {"44", plain, {kDefault, 0x0000EE, 0}},
      {"47", plain, {kDefault, 0xE5E5E5, 0}},
      {"100", plain, {kDefault, 0x7F7F7F, 0}},
      {"107", plain, {kDefault, 0xFFFFFF, 0}},
      {"38;5;9", plain, {0xFF0000, kDefault, 0}},
      {"38;5;16", plain, {0x000000, kDefault, 0}},
      {"38;5;110", plain, {0x87AFD7, kDefault, 0}},
      {"38;5;231", plain, {0xFFFFFF, kDefault, 0}},
      {"38;5;232", plain, {0x080808, kDefault, 0}},
      {"38;5;255", plain, {0xEEEEEE, kDefault, 0}},
      {"48;5;196", plain, {kDefault, 0xFF0000, 0}},
      {"38;2;1;2;3", plain, {0x010203, kDefault, 0}},
      {"48;2;255;128;0", plain, {kDefault, 0xFF8000, 0}},
      {"38:5:208", plain, {0xFF8700, kDefault, 0}},
      {"38:2:10:20:30", plain, {0x0A141E, kDefault, 0}},
      {"38:2::10:20:30", plain, {0x0A141E, kDefault, 0}},
      {"48:2:0:1:2:3", plain, {kDefault, 0x010203, 0}},
      {"39", bold_red, {kDefault, kDefault, kBold}},
      {"49", {kDefault, 0x00CD00, 0}, plain},
      // The numbers of a colour are not read as attributes (5 would be
      // blink, 1 bold, 4 underline).
      {"38;5;1;4", plain, {0xCD0000, kDefault, kUnderline}},
      {"48;2;1;4;9;3", plain, {kDefault, 0x010409, kItalic}},
      {"58;2;1;2;3;1", plain, {kDefault, kDefault, kBold}},
      // Out-of-range colours are ignored, and what follows still applies.
      {"38;5;256;1", plain, {kDefault, kDefault, kBold}},
      {"38;2;300;0;0;3", plain, {kDefault, kDefault, kItalic}},
      {"38:5:999", bold_red, bold_red},
      {"38;5", bold_red, bold_red},
      {"38;9;1", plain, {kDefault, kDefault, kBold}},
      // An empty parameter is 0, a reset.
      {"1;;3", plain, {kDefault, kDefault, kItalic}},
      {"1;", plain, plain},
      {";1", bold_red, {kDefault, kDefault, kBold}},
      {"5;8;53", plain, plain},
  };
  for (const SgrCase& c : cases) {
    SCOPED_TRACE(std::string("ESC [ ") + c.parameters + " m");
    // The "x" gives the style a cell to land on; without one the row would have no runs to look
    // at.
    const Decoded decoded = Decode(std::string("\x1B[") + c.parameters + "mx",
                                   TextEncoding::kUtf8, c.before);
    // An assertion that ends the test, since the next line reads the first run.
    ASSERT_EQ(decoded.row.runs.size(), 1u);
    EXPECT_EQ(decoded.row.runs[0].style, c.after);
    EXPECT_EQ(decoded.style_after, c.after);
    // An SGR counts as understood even when it has no effect, as with "5;8;53" or the incomplete
    // "38;5".
    EXPECT_EQ(decoded.counts.dropped_escapes, 0);
    EXPECT_EQ(CellTexts(decoded.row), std::vector<std::string>{"x"});
  }
}

// Runs are counted in cells, not in bytes or columns: a tab at the line's start followed by "x" is
// one run of 9. A style change makes a run only once a new cell begins, so a mark after ESC [31m
// still joins the plain "e" before it, and red starts at "f".
TEST(DecodeLine, RunsFollowTheStyleChanges) {
  const CellStyle plain;
  const CellStyle red{0xCD0000, kDefault, 0};
  const CellStyle bold{kDefault, kDefault, kBold};
  struct RunCase {
    const char* name;
    std::string line;
    CellStyle before;
    std::vector<StyleRun> runs;
    // Checked apart from the runs, because a change after the last cell is seen only here, and the
    // next line starts from it.
    CellStyle after;
  };
  const std::vector<RunCase> cases = {
      {"a colour in the middle",
       "a\x1B[31mbc\x1B[0md",
       plain,
       {{plain, 1}, {red, 2}, {plain, 1}},
       plain},
      {"an SGR that changes nothing splits no run",
       "a\x1B[0mb\x1B[39mc",
       plain,
       {{plain, 3}},
       plain},
      {"the state at the start of the line applies",
       "ab",
       bold,
       {{bold, 2}},
       bold},
      {"the state at the end of the line is carried out",
       "a\x1B[31m",
       plain,
       {{plain, 1}},
       red},
      {"a line of escapes only has no cells and no runs",
       "\x1B[1m",
       plain,
       {},
       bold},
      {"a cell has the style of its first character",
       "e\x1B[31m\u0301"
       "f",
       plain,
       {{plain, 1}, {red, 1}},
       red},
      {"tab blanks take the style in force",
       "\x1B[31m\tx",
       plain,
       {{red, 9}},
       red},
  };
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded decoded = Decode(c.line, TextEncoding::kUtf8, c.before);
    ExpectConsistent(decoded.row);
    EXPECT_EQ(decoded.row.runs, c.runs);
    EXPECT_EQ(decoded.style_after, c.after);
  }
}

// An escape is counted once however long it is, and none of its bytes reach the text. A control or
// a new ESC that breaks into a sequence is not swallowed with it: the control becomes a picture,
// and the ESC is read afresh, so an OSC broken off by ESC [1m counts one dropped escape and the
// SGR is obeyed.
TEST(DecodeLine, OtherEscapesAreDroppedAndCounted) {
  struct DropCase {
    const char* name;
    std::string line;
    std::string text;
    std::int64_t dropped;
  };
  const std::vector<DropCase> cases = {
      {"a CSI other than SGR", "a\x1B[2Jb", "ab", 1},
      {"a private CSI ending in m", "a\x1B[?1mb", "ab", 1},
      {"a CSI with an intermediate byte", "a\x1B[1 mb", "ab", 1},
      {"an OSC ended by BEL", "a\x1B]0;title\ab", "ab", 1},
      {"an OSC ended by ESC \\", "a\x1B]8;;http://x/\x1B\\b", "ab", 1},
      {"an OSC cut by the line end", "a\x1B]0;title", "a", 1},
      {"a DCS string", "a\x1BPq#0;1\x1B\\b", "ab", 1},
      {"ESC and one byte",
       "a\x1B"
       "7b",
       "ab", 1},
      {"ESC, an intermediate and a final byte", "a\x1B(Bb", "ab", 1},
      {"a CSI cut by the line end", "a\x1B[1;2", "a", 1},
      {"an ESC at the line end", "a\x1B", "a", 1},
      {"ESC before a control: the control stays text", "a\x1B\x01", "a\u2401",
       1},
      {"a CSI broken by a control: the control stays text",
       "a\x1B[1\x01"
       "b",
       "a\u2401b", 1},
      {"an ESC inside an OSC ends it and starts an SGR", "\x1B]0;t\x1B[1mb",
       "b", 1},
      {"two in a row", "\x1B[K\x1B[H", "", 2},
      {"windows-1252 has the same escapes", "a\x1B[2Jb", "ab", 1},
  };
  for (const DropCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded decoded = Decode(c.line);
    ExpectConsistent(decoded.row);
    EXPECT_EQ(decoded.row.text, c.text);
    EXPECT_EQ(decoded.counts.dropped_escapes, c.dropped);
    // Skipping an escape, even one cut by the line end, is no encoding error.
    EXPECT_EQ(decoded.counts.invalid_sequences, 0);
  }
  // The windows-1252 reading skips the same bytes.
  const Decoded windows = Decode(Bytes("\xE4\x1B]0;\xE4\a\x1B[31m\xE4"),
                                 TextEncoding::kWindows1252);
  // Of the three E4 bytes, the one inside the OSC goes with it. The other two become two-byte
  // UTF-8 characters.
  EXPECT_EQ(windows.row.text, "\u00E4\u00E4");
  // The OSC alone is counted; the SGR after it is obeyed and turns the style red.
  EXPECT_EQ(windows.counts.dropped_escapes, 1);
  EXPECT_EQ(windows.style_after.foreground, 0xCD0000u);
}

// A wide cell with one column left is dropped, and the "b" after it must not slip into that
// column, so the row ends one short of the limit. The tab cases start 3 columns before the limit
// and expect exactly 3 blanks, which holds only while kMaxColumns is a multiple of 8. Their
// background colour keeps those blanks from being trimmed.
TEST(DecodeLine, CutAtTheColumnLimit) {
  struct CutCase {
    const char* name;
    std::string line;
    // The width after trimming. With one blank in the last column and a "b" beyond it, the "b" is
    // cut first, then the blank goes, leaving kMaxColumns - 1 columns and a cut.
    int columns;
    bool cut;
    std::string last_cell;
  };
  const std::vector<CutCase> cases = {
      {"exactly the limit", Repeat("a", kMaxColumns), kMaxColumns, false, "a"},
      {"one past the limit", Repeat("a", kMaxColumns) + "b", kMaxColumns, true,
       "a"},
      {"exactly the limit, not ASCII", Repeat("\u00E9", kMaxColumns),
       kMaxColumns, false, "\u00E9"},
      {"one past the limit, not ASCII", Repeat("\u00E9", kMaxColumns + 1),
       kMaxColumns, true, "\u00E9"},
      {"a wide cell that ends at the limit",
       Repeat("a", kMaxColumns - 2) + "\u6F22", kMaxColumns, false, "\u6F22"},
      {"a wide cell that straddles the limit is not kept, nor what follows",
       Repeat("a", kMaxColumns - 1) + "\u6F22b", kMaxColumns - 1, true, "a"},
      {"a mark after the last cell joins it",
       Repeat("a", kMaxColumns) + "\u0301", kMaxColumns, false, "a\u0301"},
      {"escapes past the limit are no cut",
       Repeat("a", kMaxColumns) + "\x1B[31m", kMaxColumns, false, "a"},
      {"tab blanks past the limit are cut",
       "\x1B[41m" + Repeat("a", kMaxColumns - 3) + "\tb", kMaxColumns, true,
       " "},
      {"tab blanks up to the limit are kept",
       "\x1B[41m" + Repeat("a", kMaxColumns - 3) + "\t", kMaxColumns, false,
       " "},
      {"blanks are trimmed after the cut", Repeat("a", kMaxColumns - 1) + " b",
       kMaxColumns - 1, true, "a"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded decoded = Decode(c.line);
    ExpectConsistent(decoded.row);
    EXPECT_EQ(decoded.row.columns, c.columns);
    EXPECT_EQ(decoded.cut, c.cut);
    const std::vector<std::string> cells = CellTexts(decoded.row);
    // Ends the test on an empty row, for which back() would be undefined.
    ASSERT_FALSE(cells.empty());
    EXPECT_EQ(cells.back(), c.last_cell);
  }
}

// A blank may go only if it would look the same when left out. Background, inverse, underline and
// strike show on a blank, while a foreground colour or bold does not. Trimming works from the end
// and stops at the first blank that must stay, so a plain blank before a coloured one is kept as
// well.
TEST(DecodeLine, TrailingPlainBlanksAreLeftOut) {
  struct TrimCase {
    const char* name;
    std::string line;
    std::vector<std::string> cells;
  };
  const std::vector<TrimCase> cases = {
      {"plain blanks", "ab  ", {"a", "b"}},
      {"plain blanks, not ASCII", "\u00E9  ", {"\u00E9"}},
      {"a line of blanks", "   ", {}},
      {"tab blanks", "ab\t", {"a", "b"}},
      {"a coloured foreground is still plain", "ab\x1B[1;31m  ", {"a", "b"}},
      {"blanks on a background are kept", "a\x1B[41m  ", {"a", " ", " "}},
      {"inverse blanks are kept", "a\x1B[7m ", {"a", " "}},
      {"underlined blanks are kept", "a\x1B[4m ", {"a", " "}},
      {"struck blanks are kept", "a\x1B[9m ", {"a", " "}},
      {"trimming stops at the first kept blank",
       "a \x1B[41m \x1B[0m  ",
       {"a", " ", " "}},
      {"a blank with a mark is no plain blank", "a \u0301", {"a", " \u0301"}},
      {"inside the line blanks stay", "a  b", {"a", " ", " ", "b"}},
  };
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Decoded decoded = Decode(c.line);
    ExpectConsistent(decoded.row);
    EXPECT_EQ(CellTexts(decoded.row), c.cells);
    // The runs must shrink with the cells: a row trimmed to nothing may not keep a run for the
    // blanks it lost.
    EXPECT_EQ(decoded.row.runs.empty(), c.cells.empty());
  }
}

// Printable ASCII takes a shortcut; it must give the row the full reading
// gives. A dropped escape at the end sends the same line the long way.
TEST(DecodeLine, PrintableAsciiShortcutMatchesTheFullReading) {
  // Besides short lines, one of 1200 columns runs past the limit, and the last has its first
  // trailing blank in the last column and its second one beyond, where cutting and trimming meet.
  const std::vector<std::string> lines = {
      "",
      "x",
      "hello, world  ",
      "   ",
      Repeat("ab ", 400),
      Repeat("a", kMaxColumns - 1) + "  ",
  };
  // The first two styles let trailing blanks be trimmed; the third has a background, so they must
  // be kept.
  const std::vector<CellStyle> styles = {
      {}, {0xCD0000, kDefault, kBold}, {kDefault, 0x0000EE, 0}};
  for (const std::string& line : lines) {
    for (const CellStyle& style : styles) {
      SCOPED_TRACE(line.substr(0, 20));
      const Decoded shortcut = Decode(line, TextEncoding::kUtf8, style);
      // ESC [K is no SGR, so it leaves the row and style alone, and being an escape it causes no
      // cut past the limit. The counts are not compared, since this reading has one dropped escape
      // more.
      const Decoded full = Decode(line + "\x1B[K", TextEncoding::kUtf8, style);
      ExpectConsistent(shortcut.row);
      EXPECT_EQ(shortcut.row, full.row);
      EXPECT_EQ(shortcut.cut, full.cut);
      EXPECT_EQ(shortcut.style_after, style);
    }
  }
}

// The first line is longer, with wide cells, so anything left of it would show in the next rows.
// The second line takes the printable ASCII shortcut and the third the full reading, and both must
// clear the row.
TEST(DecodeLine, AReusedRowHoldsOnlyTheNewLine) {
  TextRow row;
  CellStyle style;
  DecodeCounts counts;
  DecodeLine("\x1B[31m\u6F22\u5B57 long line", TextEncoding::kUtf8, style, row,
             counts);
  DecodeLine("ab", TextEncoding::kUtf8, style, row, counts);
  // The style is still red from the first line. The expected row is decoded from that same state;
  // from a default style its run would differ.
  EXPECT_EQ(row, Decode("ab", TextEncoding::kUtf8, style).row);
  DecodeLine("\u00E9", TextEncoding::kUtf8, style, row, counts);
  EXPECT_EQ(row, Decode("\u00E9", TextEncoding::kUtf8, style).row);
}

// The cases stand on both sides of the limits for the second byte: after E0 it starts at A0, after
// ED it ends at 9F, after F0 it starts at 90 and after F4 it ends at 8F. These limits rule out
// overlong forms, surrogates and values past U+10FFFF.
TEST(IsValidUtf8, AcceptsOnlyWellFormedText) {
  struct ValidityCase {
    const char* name;
    std::string bytes;
    bool valid;
  };
  // Several texts vary where a non-ASCII byte falls against groups of eight: the bad byte follows
  // 8 or 10 ASCII bytes, and the long text repeats a piece of 9 bytes, so its two-byte letter
  // moves on by one place each time.
  const std::vector<ValidityCase> cases = {
      {"empty", "", true},
      {"ASCII longer than a word", "abcdefghijklmnopq", true},
      {"NUL and controls", Bytes("a\0\x1B\x7F"), true},
      {"two, three and four bytes", "\u00E9\u20AC\U0001F600", true},
      {"the last scalar value", Bytes("\xF4\x8F\xBF\xBF"), true},
      {"just below the surrogates", Bytes("\xED\x9F\xBF"), true},
      {"just above the surrogates", Bytes("\xEE\x80\x80"), true},
      {"the smallest three-byte form", Bytes("\xE0\xA0\x80"), true},
      {"the smallest four-byte form", Bytes("\xF0\x90\x80\x80"), true},
      {"a lone continuation byte", Bytes("\x80"), false},
      {"an overlong two-byte form", Bytes("\xC0\xAF"), false},
      {"an overlong two-byte form with C1", Bytes("\xC1\xBF"), false},
      {"an overlong three-byte form", Bytes("\xE0\x9F\xBF"), false},
      {"an overlong four-byte form", Bytes("\xF0\x8F\xBF\xBF"), false},
      {"an encoded surrogate", Bytes("\xED\xA0\x80"), false},
      {"past U+10FFFF", Bytes("\xF4\x90\x80\x80"), false},
      {"a lead byte that starts nothing", Bytes("\xF5\x80\x80\x80"), false},
      {"0xFF", Bytes("\xFF"), false},
      {"cut short at the end", Bytes("\xE2\x82"), false},
      {"cut short by ASCII", Bytes("\xE2\x82x"), false},
      {"a four-byte form cut short", Bytes("\xF0\x9F\x98"), false},
      {"a bad third byte", Bytes("\xE2\x82\xC0"), false},
      {"invalid after a word of ASCII", Bytes("abcdefgh\x80"), false},
      {"cut short after a word of ASCII", Bytes("abcdefghij\xC3"), false},
      {"invalid at the end of a long text",
       Repeat("\u00E9abcdefg", 20) + Bytes("\xC3"), false},
  };
  for (const ValidityCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidUtf8(c.bytes), c.valid);
  }
}

}  // namespace
}  // namespace textreel::text
