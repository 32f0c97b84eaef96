#include "converter/svg/svg_rows.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "tests/converter/reel_fixtures.h"

namespace textreel::svg {
namespace {

using testing::Plain;
using text::CellStyle;
using text::TextRow;

CellStyle Foreground(std::uint32_t color) {
  CellStyle style;
  style.foreground = color;
  return style;
}

// A row of one-byte cells in runs of the given styles and lengths.
TextRow Styled(std::string text, std::vector<text::StyleRun> runs) {
  TextRow row = Plain(std::move(text));
  row.runs = std::move(runs);
  return row;
}

TEST(SvgStyleClasses, NumbersClassesInTheOrderRowsAreRegistered) {
  // The second row is spelled first; its class keeps the number its row's
  // registration gave it.
  const TextRow blue = Styled("ab", {{Foreground(0x0000ee), 2}});
  const TextRow red = Styled("cd", {{Foreground(0xcd0000), 2}});
  StyleClasses classes;
  classes.Register(blue);
  classes.Register(red);
  RowScratch scratch;
  std::string spelled;
  SpellRow(red, classes, scratch, spelled);
  EXPECT_EQ(spelled, R"x(<text class="s1" textLength="16.8">cd</text>)x");
  std::string css;
  classes.AppendCss(css);
  EXPECT_EQ(css, ".s0{fill:#0000ee}.s1{fill:#cd0000}");
}

TEST(SvgStyleClasses, RegistersOnlyTheStylesOfRunsThatHoldCells) {
  // Runs: red of no cells, blue of 2, green of none but the last, so that
  // it takes the cells past the others.
  const TextRow row = Styled("abcd", {{Foreground(0xff0000), 0},
                                      {Foreground(0x0000ff), 2},
                                      {Foreground(0x00ff00), 0}});
  StyleClasses classes;
  classes.Register(row);
  std::string css;
  classes.AppendCss(css);
  EXPECT_EQ(css, ".s0{fill:#0000ff}.s1{fill:#00ff00}");
  RowScratch scratch;
  std::string spelled;
  SpellRow(row, classes, scratch, spelled);
  EXPECT_EQ(spelled,
            R"x(<text><tspan class="s0" textLength="16.8">ab</tspan>)x"
            R"x(<tspan x="16.8" class="s1" textLength="16.8">cd</tspan>)x"
            "</text>");
}

TEST(SvgStyleClasses, TellsTheRowsWhoseRegistrationChangesNothing) {
  // A row registers something when a run that holds cells has a look or a
  // ground of its own, or a cell may be an emoji.
  CellStyle ground;
  ground.background = 0x0000ee;
  CellStyle inverse;
  inverse.flags = text::kInverse;
  CellStyle bold;
  bold.flags = text::kBold;
  TextRow wide;
  wide.text = "\u6F22";
  wide.shapes = {text::CellShape{1, 2}};
  wide.runs = {{CellStyle{}, 1}};
  wide.columns = 2;
  TextRow emoji;
  emoji.text = "\U0001F600";
  emoji.shapes = {text::CellShape{}};
  emoji.runs = {{CellStyle{}, 1}};
  emoji.columns = 1;
  const struct {
    const char* name;
    TextRow row;
    bool registers;
  } cases[] = {
      {"no cells", TextRow{}, false},
      {"plain text", Plain("abc"), false},
      {"a colour", Styled("ab", {{Foreground(0xcd0000), 2}}), true},
      {"a ground", Styled("ab", {{ground, 2}}), true},
      {"inverse", Styled("ab", {{inverse, 2}}), true},
      {"bold", Styled("ab", {{bold, 2}}), true},
      {"a colour of no cells",
       Styled("ab", {{Foreground(0xcd0000), 0}, {CellStyle{}, 2}}), false},
      {"a wide cell", wide, true},
      {"past U+FFFF", emoji, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StyleClasses::Registers(c.row), c.registers);
    // What a registration leaves, against a table that had none.
    StyleClasses classes;
    classes.Register(c.row);
    std::string css;
    classes.AppendCss(css);
    std::string fills;
    classes.AppendDefaultFills(fills, "#fff", "#000");
    std::string none;
    StyleClasses().AppendDefaultFills(none, "#fff", "#000");
    EXPECT_EQ(!css.empty() || fills != none || classes.emoji(), c.registers);
  }
}

TEST(SvgStyleClasses, GivesEachOfManyColoursItsOwnClassInTheOrderMet) {
  // 20,000 foregrounds, each a colour of its own, every odd one on a
  // ground of its own colour, and every third one bold too; all registered
  // twice, as rows shown again are.
  constexpr int kColours = 20000;
  const auto color = [](int i) {
    return static_cast<std::uint32_t>(i) * 7919u % 0x1000000u;
  };
  const auto style = [&](int i) {
    CellStyle cell = Foreground(color(i));
    if (i % 2 == 1) cell.background = color(i);
    if (i % 3 == 0) cell.flags = text::kBold;
    return cell;
  };
  StyleClasses classes;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kColours; ++i) {
      classes.Register(Styled("x", {{style(i), 1}}));
    }
  }
  for (int i = 0; i < kColours; ++i) {
    ASSERT_EQ(classes.TextClass(style(i)), i) << i;
    ASSERT_EQ(classes.GroundClass(style(i)), i % 2 == 1 ? i / 2 : -1) << i;
  }
  // A look met nowhere has no class: the bold of a plain one, and a colour
  // past the others.
  CellStyle bold = style(1);
  bold.flags = text::kBold;
  EXPECT_EQ(classes.TextClass(bold), -1);
  EXPECT_EQ(classes.TextClass(Foreground(color(kColours))), -1);
  std::string css;
  classes.AppendCss(css);
  std::size_t rules = 0;
  for (std::size_t at = 0; (at = css.find('{', at)) != css.npos; ++at) ++rules;
  EXPECT_EQ(rules, kColours + kColours / 2);
  char rule[64];
  std::snprintf(rule, sizeof rule, ".s3000{fill:#%06x;font-weight:bold}",
                color(3000));
  EXPECT_NE(css.find(rule), css.npos);
}

// A row of one-column cells, one a code point, from UTF-8 `text`.
TextRow Cells(const std::string& text) {
  TextRow row = Plain(text);
  std::size_t cells = 0;
  for (const char byte : text) cells += (byte & 0xC0) != 0x80;
  row.shapes.assign(cells, text::CellShape{});
  row.runs = {{CellStyle{}, static_cast<std::uint32_t>(cells)}};
  row.columns = static_cast<int>(cells);
  return row;
}

TEST(SvgOverlay, DrawsTheCellsThatDifferOverAMaskWhereTheRowBelowShows) {
  // Every expectation is worked out from the rows: a cell is 8.4 wide, a
  // mask the row's height (17) from 13 above the baseline.
  TextRow wide = Cells(
      "a\xE4\xB8\x96"
      "d");
  wide.shapes[1].columns = 2;
  wide.columns = 4;
  struct Case {
    const char* name;
    TextRow under;
    TextRow now;
    std::string overlay;
  };
  const Case cases[] = {
      {"only blanks on the ground differ: nothing", Plain("ab  "), Plain("ab"),
       ""},
      {"one cell over text: a mask and the cell", Plain("abc"), Plain("aXc"),
       R"x(<g><rect class="bg" x="8.4" y="-13" width="8.4" height="17"/>)x"
       R"x(<text x="8.4">X</text></g>)x"},
      {"a cell over a blank: no mask", Plain("   "), Plain(" X "),
       R"x(<text x="8.4">X</text>)x"},
      {"a cell gone: the mask alone", Plain("abc"), Plain("a c"),
       R"x(<rect class="bg" x="8.4" y="-13" width="8.4" height="17"/>)x"},
      {"a wide cell over two: one mask the width of both", Plain("abcd"), wide,
       R"x(<g><rect class="bg" x="8.4" y="-13" width="16.8" height="17"/>)x"
       "<text x=\"8.4\" class=\"e\">\xE4\xB8\x96</text></g>"},
      {"two runs of changes: a mask each, one text", Plain("abcde"),
       Plain("XbcdY"),
       R"x(<g><rect class="bg" x="0" y="-13" width="8.4" height="17"/>)x"
       R"x(<rect class="bg" x="33.6" y="-13" width="8.4" height="17"/>)x"
       R"x(<text><tspan>X</tspan><tspan x="33.6">Y</tspan></text></g>)x"},
      {"a longer row: the new cells after the old end", Plain("ab"),
       Plain("abcd"), R"x(<text x="16.8" textLength="16.8">cd</text>)x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyleClasses classes;
    classes.Register(c.under);
    classes.Register(c.now);
    RowScratch scratch;
    std::string overlay = "kept|";
    SpellOverlay(c.under, c.now, classes, scratch, overlay);
    EXPECT_EQ(overlay, "kept|" + c.overlay);
  }
}

TEST(SvgChangedCells, CountsTheCellsOfTheNewRowThatDifferAndThoseGone) {
  struct Case {
    const char* name;
    TextRow before;
    TextRow now;
    std::int64_t changed;
  };
  const Case cases[] = {
      {"the same", Plain("abc"), Plain("abc"), 0},
      {"one cell", Plain("abc"), Plain("abd"), 1},
      {"a cell gone", Plain("abc"), Plain("ab"), 1},
      {"two cells more", Plain("ab"), Plain("abcd"), 2},
      {"a style", Plain("abc"),
       Styled("abc", {{CellStyle{}, 2}, {Foreground(0xff0000), 1}}), 1},
      {"a blank row to blanks", TextRow{}, Plain("  "), 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StyleClasses classes;
    classes.Register(c.before);
    classes.Register(c.now);
    RowScratch scratch;
    EXPECT_EQ(ChangedCells(c.before, c.now, classes, scratch), c.changed);
  }
}

TEST(SvgPlainText, SpellsAndCountsAsTheLaidOutCellsDo) {
  // Plain text is spelled without a layout; it must come out as the laid
  // out cells of the same rows do. Pairs of rows of a few letters, '&' and
  // blanks, of 0 to 20 cells, from a fixed generator.
  std::uint64_t state = 0x2545F4914F6CDD1Du;
  const auto next = [&state](std::uint64_t below) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state % below;
  };
  const auto row = [&] {
    std::string text(next(21), ' ');
    for (char& cell : text) cell = " ab&"[next(4)];
    return Plain(text);
  };
  for (int pair = 0; pair < 2000; ++pair) {
    const TextRow under = row();
    TextRow now = under;
    if (now.text.empty() || next(4) == 0) {
      now = row();
    } else {
      for (std::uint64_t k = next(4); k-- > 0;) {
        now.text[next(now.text.size())] = " ab&"[next(4)];
      }
    }
    SCOPED_TRACE("\"" + under.text + "\" to \"" + now.text + "\"");
    ASSERT_TRUE(IsPlainText(under) && IsPlainText(now));
    const StyleClasses classes;
    RowScratch scratch;
    PlaceCells(under, classes, scratch.under);
    PlaceCells(now, classes, scratch.cells);
    std::string laid_out;
    SpellPlacedOverlay(under.columns, now.columns, scratch, laid_out);
    const std::int64_t laid_changed =
        CountChangedCells(under.columns, now.columns, scratch);
    std::string plain;
    SpellPlainOverlay(under.text, now.text, scratch, plain);
    ASSERT_EQ(plain, laid_out);
    ASSERT_EQ(CountPlainChanged(under.text, now.text), laid_changed);
    std::string whole;
    SpellRow(now, classes, scratch, whole);
    std::string laid_whole;
    PlaceCells(now, classes, scratch.cells);
    SpellCells(scratch.cells, laid_whole);
    ASSERT_EQ(whole, laid_whole);
  }
  // Styled cells, and cells of more than one byte, are no plain text.
  EXPECT_FALSE(IsPlainText(Styled("ab", {{Foreground(0xff0000), 2}})));
  EXPECT_FALSE(IsPlainText(Cells("é")));
}

TEST(SvgRowIds, GivesEachIndexAnIdOfItsOwnThatStartsWithALetter) {
  // 52 ids of one character, then 52 * 61 of two.
  std::set<std::string> ids;
  for (std::size_t index = 0; index < 52 * 62 * 3; ++index) {
    std::string id;
    AppendRowId(id, index);
    ASSERT_TRUE(std::isalpha(static_cast<unsigned char>(id[0]))) << index;
    for (const char c : id) {
      ASSERT_TRUE(std::isalnum(static_cast<unsigned char>(c))) << index;
    }
    ASSERT_EQ(id.size(), index < 52 ? 1u : index < 52 * 62 ? 2u : 3u) << index;
    ASSERT_TRUE(ids.insert(id).second) << "id " << id << " given twice";
  }
}

}  // namespace
}  // namespace textreel::svg
