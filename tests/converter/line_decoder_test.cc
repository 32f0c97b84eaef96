// The line decoder through its screen interface: where each cell goes,
// the width a screen gives, a screen that takes cells only one at a time,
// and the lines at the edges of the printable-ASCII shortcut (a mark or an
// escape after ASCII, ASCII at the column limit, a tab, trailing blanks),
// each with the cells the text itself calls for.

#include "converter/text/line_decoder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/text/screen.h"
#include "converter/text/text_row.h"
#include "tests/converter/test_support.h"

namespace textreel::text {
namespace {

using textreel::testing::Bytes;

struct PlacedCell {
  int row;
  int column;
  std::string characters;
  int width;
  CellStyle style;

  friend bool operator==(const PlacedCell&, const PlacedCell&) = default;
};

void PrintTo(const PlacedCell& cell, std::ostream* out) {
  *out << "{" << cell.row << ", " << cell.column << ", \"" << cell.characters
       << "\", " << cell.width << ", fg " << std::hex << cell.style.foreground
       << std::dec << "}";
}

// A screen that records each cell and implements only PutCell, so that a
// run of ASCII reaches it through the interface's own PutAsciiCells.
class RecordingScreen : public CellScreen {
 public:
  void PutCell(int row, int column, std::string_view characters, int width,
               const CellStyle& style) override {
    cells.push_back({row, column, std::string(characters), width, style});
  }
  std::vector<PlacedCell> cells;
};

constexpr CellStyle kPlain;
constexpr CellStyle kRed{0xCD0000, kDefaultColor, 0};

TEST(DecodeLineOnto, PutsEachCellAtItsColumnOnTheGivenRow) {
  RecordingScreen screen;
  CellStyle style;
  DecodeCounts counts;
  const bool cut =
      DecodeLineOnto("ab\x1B[31m\u6F22e\u0301\tz", TextEncoding::kUtf8, style,
                     counts, screen, 7, kMaxColumns);
  EXPECT_FALSE(cut);
  const std::vector<PlacedCell> expected = {
      {7, 0, "a", 1, kPlain},    {7, 1, "b", 1, kPlain},
      {7, 2, "\u6F22", 2, kRed}, {7, 4, "e\u0301", 1, kRed},
      {7, 5, " ", 1, kRed},      {7, 6, " ", 1, kRed},
      {7, 7, " ", 1, kRed},      {7, 8, "z", 1, kRed},
  };
  EXPECT_EQ(screen.cells, expected);
  EXPECT_EQ(style, kRed);
}

TEST(DecodeLineOnto, CutsAtTheScreensWidth) {
  struct WidthCase {
    const char* name;
    std::string line;
    int width;
    std::vector<std::string> cells;
    bool cut;
  };
  const std::vector<WidthCase> cases = {
      {"ASCII up to the width", "abcde", 5, {"a", "b", "c", "d", "e"}, false},
      {"ASCII past the width", "abcdef", 5, {"a", "b", "c", "d", "e"}, true},
      {"a wide cell that would straddle the edge is cut, with all after",
       "abcd\u6F22e",
       5,
       {"a", "b", "c", "d"},
       true},
      {"a mark joins the last cell that fits",
       "abcde\u0301",
       5,
       {"a", "b", "c", "d", "e\u0301"},
       false},
      {"tab blanks stop at the edge",
       "ab\t",
       5,
       {"a", "b", " ", " ", " "},
       true},
      {"a tab that ends at the edge",
       "abc\t",
       8,
       {"a", "b", "c", " ", " ", " ", " ", " "},
       false},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingScreen screen;
    CellStyle style;
    DecodeCounts counts;
    EXPECT_EQ(DecodeLineOnto(c.line, TextEncoding::kUtf8, style, counts, screen,
                             0, c.width),
              c.cut);
    std::vector<std::string> cells;
    int column = 0;
    for (const PlacedCell& cell : screen.cells) {
      EXPECT_EQ(cell.column, column);
      column += cell.width;
      cells.push_back(cell.characters);
    }
    EXPECT_EQ(cells, c.cells);
    EXPECT_LE(column, c.width);
  }
}

// Lines where a run of printable ASCII meets what may change its last or
// first cell. Each expectation follows from the text: a combining mark or
// ZWJ joins the character before it, also across an escape; a prepended
// mark (U+0600) joins the character after it; nothing else joins ASCII.
TEST(DecodeLine, AsciiRunsMeetWhatFollowsThem) {
  struct EdgeCase {
    const char* name;
    std::string line;
    TextEncoding encoding;
    std::vector<std::string> cells;
    std::vector<CellStyle> styles;
    bool cut;
  };
  constexpr TextEncoding kUtf8 = TextEncoding::kUtf8;
  const std::string limit(kMaxColumns, 'a');
  const std::vector<EdgeCase> cases = {
      {"a mark after ASCII joins its last letter",
       "abc\u0301d",
       kUtf8,
       {"a", "b", "c\u0301", "d"},
       {kPlain, kPlain, kPlain, kPlain},
       false},
      {"a ZWJ after ASCII joins its last letter",
       "ab\u200Dc",
       kUtf8,
       {"a", "b\u200D", "c"},
       {kPlain, kPlain, kPlain},
       false},
      {"a mark after an escape still joins, in the first letter's style",
       "ab\x1B[31m\u0301c",
       kUtf8,
       {"a", "b\u0301", "c"},
       {kPlain, kPlain, kRed},
       false},
      {"an escape between letters splits nothing but the style",
       "ab\x1B[31mcd",
       kUtf8,
       {"a", "b", "c", "d"},
       {kPlain, kPlain, kRed, kRed},
       false},
      {"a prepended mark joins the first letter of a run",
       "\u0600ab",
       kUtf8,
       {"\u0600a", "b"},
       {kPlain, kPlain},
       false},
      {"a letter between two marks takes the second",
       "\u0301a\u0301",
       kUtf8,
       {"\u0301", "a\u0301"},
       {kPlain, kPlain},
       false},
      {"a control after ASCII is a cell of its own",
       Bytes("ab\x01\x7F"),
       kUtf8,
       {"a", "b", "\u2401", "\u2421"},
       {kPlain, kPlain, kPlain, kPlain},
       false},
      {"windows-1252: a high byte after ASCII is a cell of its own",
       Bytes("ab\xE9"),
       TextEncoding::kWindows1252,
       {"a", "b", "\u00E9"},
       {kPlain, kPlain, kPlain},
       false},
      {"a tab after ASCII, in the style in force",
       "abc\x1B[31m\tx",
       kUtf8,
       {"a", "b", "c", " ", " ", " ", " ", " ", "x"},
       {kPlain, kPlain, kPlain, kRed, kRed, kRed, kRed, kRed, kRed},
       false},
      {"trailing blanks of a run are left out, before an escape too",
       "ab  \x1B[1m  ",
       kUtf8,
       {"a", "b"},
       {kPlain, kPlain},
       false},
      {"blanks on a background after a run are kept",
       "ab\x1B[41m  ",
       kUtf8,
       {"a", "b", " ", " "},
       {kPlain, kPlain, CellStyle{kDefaultColor, 0xCD0000, 0},
        CellStyle{kDefaultColor, 0xCD0000, 0}},
       false},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextRow row;
    CellStyle style;
    DecodeCounts counts;
    EXPECT_EQ(DecodeLine(c.line, c.encoding, style, row, counts), c.cut);
    RecordingScreen screen;
    CellStyle again;
    DecodeLineOnto(c.line, c.encoding, again, counts, screen, 0, kMaxColumns);
    std::vector<std::string> cells;
    std::vector<CellStyle> styles;
    for (std::size_t k = 0; k < screen.cells.size() && k < c.cells.size();
         ++k) {
      cells.push_back(screen.cells[k].characters);
      styles.push_back(screen.cells[k].style);
    }
    EXPECT_EQ(cells, c.cells);
    EXPECT_EQ(styles, c.styles);
    // The row holds the same cells, in order, less what is trimmed.
    std::string text;
    for (const std::string& cell : c.cells) text += cell;
    EXPECT_EQ(row.text, text);
    EXPECT_EQ(row.shapes.size(), c.cells.size());
  }
}

TEST(DecodeLine, AsciiRunsAtTheColumnLimit) {
  struct LimitCase {
    const char* name;
    std::string line;
    int columns;
    bool cut;
    std::string last_cell;
  };
  const std::string a999(kMaxColumns - 1, 'a');
  const std::vector<LimitCase> cases = {
      {"a run that ends at the limit, then a mark", a999 + "b\u0301",
       kMaxColumns, false, "b\u0301"},
      {"a run past the limit, then a mark after an escape",
       a999 + "bc\x1B[31m\u0301", kMaxColumns, true, "b"},
      {"a run past the limit, then more ASCII after an escape",
       a999 + "bc\x1B[31mdef", kMaxColumns, true, "b"},
      {"a run that fills the row, then a tab", a999 + "b\t", kMaxColumns, true,
       "b"},
      {"a wide character after a run one short of the limit", a999 + "\u6F22",
       kMaxColumns - 1, true, "a"},
      {"a run two past the limit, the cells after it cut too",
       a999 + "bcd\u00E9", kMaxColumns, true, "b"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.name);
    TextRow row;
    CellStyle style;
    DecodeCounts counts;
    EXPECT_EQ(DecodeLine(c.line, TextEncoding::kUtf8, style, row, counts),
              c.cut);
    EXPECT_EQ(row.columns, c.columns);
    ASSERT_FALSE(row.shapes.empty());
    const std::size_t last_bytes =
        CodePointBytes(std::string_view(c.last_cell), 99);
    ASSERT_GE(row.text.size(), last_bytes);
    EXPECT_EQ(row.text.substr(row.text.size() - last_bytes), c.last_cell);
    EXPECT_EQ(row.shapes.back().code_points, CountCodePoints(c.last_cell));
  }
}

}  // namespace
}  // namespace textreel::text
