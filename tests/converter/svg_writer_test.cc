#include "converter/svg/svg_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/byte_io.h"
#include "converter/internal/workers.h"
#include "tests/converter/reel_fixtures.h"

namespace textreel::svg {
namespace {

using text::CellShape;
using text::CellStyle;
using text::TextReel;
using text::TextRow;

using testing::Plain;
using testing::Reel;

// The text between `from` and the next `to` after it.
std::string Between(const std::string& text, const std::string& from,
                    const std::string& to) {
  const std::size_t begin = text.find(from);
  if (begin == text.npos) return "(no " + from + ")";
  const std::size_t end = text.find(to, begin + from.size());
  return text.substr(begin + from.size(), end - begin - from.size());
}

TEST(SvgWriter, DrawsEachRowOnceAndEachFrameAsItsRows) {
  // Frames: [ab, cd], [ab, blank], [ab, blank] again (joined to the one
  // before), [cd, ab]. Each is cheaper drawn whole than as its changes.
  const TextReel reel = Reel({Plain("ab"), Plain("cd")}, 2,
                             {1, 2, 1, 0, 1, 0, 2, 1}, {1, 2, 3, 4});
  text::WrittenFacts facts;
  const std::string svg = SvgText(reel, {"t", 100, {}, 1, 0}, &facts);
  EXPECT_EQ(Between(svg, "<defs>", "</defs>"),
            R"x(<text id="a" textLength="16.8">ab</text>)x"
            R"x(<text id="b" textLength="16.8">cd</text>)x");
  EXPECT_EQ(Between(svg, "<g class=\"reel\">", "</g></g></svg>"),
            R"x(<g class="c p" style="animation-name:c0">)x"
            R"x(<g><use href="#a"/><use y="17" href="#b"/></g>)x"
            R"x(<g opacity="0" style="--j:1"><use href="#a"/></g>)x"
            R"x(<g opacity="0" style="--j:2"><use href="#b"/>)x"
            R"x(<use y="17" href="#a"/></g>)x"
            "</g>");
  // 1000 ms in all; the frames start at 0, 100 and 600 ms, each the base
  // of the layers above it.
  EXPECT_EQ(Between(svg, ".c{", "\n"), "animation:1000ms step-end infinite}");
  EXPECT_EQ(Between(svg, "@keyframes c0{", "\n"),
            "0%{visibility:visible}10%{--n:1;--b:1}60%{--n:2;--b:2}"
            "100%{visibility:visible;--n:2;--b:2}}");
  EXPECT_EQ(facts.frames, 3);
  // 4 cells in the first frame, "cd" gone, then both rows new.
  EXPECT_EQ(facts.changed_cells, 4 + 2 + 4);
}

TEST(SvgWriter, DrawsEachFramesCursorInItsLayerOnceSpelled) {
  // Frames [ab, blank], [cd, blank], [ab, blank]: a block on the "b", a
  // block on the blank below the "d", then an underline under the "a".
  TextReel reel =
      Reel({Plain("ab"), Plain("cd")}, 2, {1, 0, 2, 0, 1, 0}, {1, 1, 1});
  using text::CursorShape;
  reel.cursors = {{1, 0, true, CursorShape::kBlock, false},
                  {1, 1, true, CursorShape::kBlock, false},
                  {0, 0, true, CursorShape::kUnderline, false}};
  const std::string svg = SvgText(reel, {"t", 10, {}, 1, 0});
  // The block is the cell inverted: a ground of the text's colour under
  // its text in the ground's colour; past the row's cells, a blank, which
  // is its ground alone. Each stands after the rows of its frame, moved to
  // its cell.
  EXPECT_EQ(
      Between(svg, "<g class=\"reel\">", "</g></g></svg>"),
      R"x(<g class="c p" style="animation-name:c0">)x"
      R"x(<g><use href="#a"/><g class="k" transform="translate(8.4 0)">)x"
      R"x(<rect class="b0" x="0" y="-13" width="8.4" height="17"/>)x"
      R"x(<text class="s0">b</text></g></g>)x"
      R"x(<g opacity="0" style="--j:1"><text textLength="16.8">cd</text>)x"
      R"x(<g class="k" transform="translate(8.4 17)">)x"
      R"x(<rect class="b0" x="0" y="-13" width="8.4" height="17"/></g></g>)x"
      R"x(<g opacity="0" style="--j:2"><use href="#a"/><g class="k">)x"
      R"x(<rect class="b1" x="0" y="2" width="8.4" height="2"/></g></g>)x"
      "</g>");
  // The inverted text takes the page's ground; both grounds the text's
  // colour.
  EXPECT_EQ(Between(svg, "rect,path{shape-rendering:crispEdges}\n", "\n"),
            "text,path,.b0,.b1{fill:#e6e6e6}.bg,.s0{fill:#141414}");
  // Each shows only while its layer is the frame now.
  EXPECT_NE(svg.find("\n.k{--n:inherit;opacity:calc(var(--j,0) - var(--n,0) "
                     "+ 1)}\n"),
            svg.npos);

  // A cursor drawn in one place by two frames is defined there and used.
  reel.cursors[2] = reel.cursors[0];
  const std::string again = SvgText(reel, {"t", 10, {}, 1, 0});
  EXPECT_EQ(
      Between(again, "</text>", "</defs>"),
      R"x(<g id="_ka" transform="translate(8.4 0)"><rect class="b0" )x"
      R"x(x="0" y="-13" width="8.4" height="17"/><text class="s0">b</text></g>)x");
  EXPECT_EQ(Between(again, "<g><use href=\"#a\"/>", "</g>"),
            R"x(<use class="k" href="#_ka"/>)x");

  // Cursors drawn alike in two places use one drawing, moved to each.
  reel.cursors = {{1, 1, true, CursorShape::kBlock, false},
                  {0, 1, true, CursorShape::kBlock, false},
                  {0, 0, false, CursorShape::kBlock, false}};
  const std::string moved = SvgText(reel, {"t", 10, {}, 1, 0});
  EXPECT_EQ(Between(moved, "</text>", "</defs>"),
            R"x(<g id="_ka"><rect class="b0" x="0" y="-13" width="8.4" )x"
            R"x(height="17"/></g>)x");
  EXPECT_NE(moved.find(R"x(<use class="k" href="#_ka" x="8.4" y="17"/>)x"),
            moved.npos);
  EXPECT_NE(moved.find(R"x(<use class="k" href="#_ka" y="17"/>)x"), moved.npos);
}

TEST(SvgWriter, TakesTheReelsColoursInPlaceOfTheThemes) {
  TextReel reel = Reel({Plain("a")}, 1, {1}, {1});
  const auto head = [&] {
    const std::string svg = SvgText(reel, {"t", 10, {}, 1, 0});
    return Between(svg, "rect,path{shape-rendering:crispEdges}\n", "</style>");
  };
  // Dark, in colours every renderer reads, and light where the system
  // asks for it.
  EXPECT_EQ(head(),
            "text,path{fill:#e6e6e6}.bg{fill:#141414}\n"
            "@media (prefers-color-scheme:light){text,path{fill:#161616}"
            ".bg{fill:#fafafa}}\n\n");
  reel.colors.background = 0x102030;
  EXPECT_EQ(head(),
            "text,path{fill:#e6e6e6}.bg{fill:#102030}\n"
            "@media (prefers-color-scheme:light){text,path{fill:#161616}}\n\n");
  reel.colors.foreground = 0xf0f0f0;
  EXPECT_EQ(head(), "text,path{fill:#f0f0f0}.bg{fill:#102030}\n\n");
}

TEST(SvgWriter, AFixedSchemeHasNoMediaQueryAndAFontGoesFirst) {
  TextReel reel = Reel({Plain("a")}, 1, {1}, {1});
  const struct {
    const char* name;
    text::ColorScheme scheme;
    std::string head;
  } cases[] = {
      {"dark", text::ColorScheme::kDark,
       "text,path{fill:#e6e6e6}.bg{fill:#141414}\n\n"},
      {"light", text::ColorScheme::kLight,
       "text,path{fill:#161616}.bg{fill:#fafafa}\n\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    text::PlayOptions options{"t", 10, {}, 1, 0};
    options.scheme = c.scheme;
    const std::string svg = SvgText(reel, options);
    EXPECT_EQ(
        Between(svg, "rect,path{shape-rendering:crispEdges}\n", "</style>"),
        c.head);
  }
  // The reel's colours (a theme file's) stand over a fixed scheme too.
  reel.colors = {0x010203, 0x040506};
  text::PlayOptions options{"t", 10, {}, 1, 0};
  options.scheme = text::ColorScheme::kLight;
  // The font as the conversion spells it, a CSS string.
  options.font = R"("A \22 b")";
  const std::string svg = SvgText(reel, options);
  EXPECT_EQ(Between(svg, "rect,path{shape-rendering:crispEdges}\n", "</style>"),
            "text,path{fill:#010203}.bg{fill:#040506}\n\n");
  EXPECT_EQ(Between(svg, "text{font-family:", ",\"DejaVu Sans Mono\""),
            R"("A \22 b")");
}

TEST(SvgWriter, APictureWithoutAHeadingIsStillNamed) {
  const TextReel reel = Reel({Plain("a")}, 1, {1}, {1});
  text::PlayOptions options{"", 10, {}, 1, 0};
  options.page_title = "film";
  EXPECT_NE(SvgText(reel, options).find("<title id=\"_t\">film</title>"),
            std::string::npos);
}

TEST(SvgWriter, DrawsAFrameAsItsChangesWhenThatIsSmaller) {
  // The second frame changes one cell of its second row: a layer over the
  // first frame that masks the cell and draws the new one, and leaves the
  // first row as it was.
  const TextReel reel =
      Reel({Plain("the quick brown fox"),
            Plain("jumps over the lazy dog and over the quick brown fox"),
            Plain("jumps ovex the lazy dog and over the quick brown fox")},
           2, {1, 2, 1, 3}, {1, 1});
  text::WrittenFacts facts;
  const std::string svg = SvgText(reel, {"", 100, {}, 1, 0}, &facts);
  EXPECT_EQ(Between(svg, "<g opacity=\"0\" style=\"--j:1\">", "</g></g></g>"),
            R"x(<g transform="translate(0 17)"><rect class="bg" x="75.6" )x"
            R"x(y="-13" width="8.4" height="17"/><text x="75.6">x</text>)x");
  // The layer shows from its frame's start; the first frame stays its
  // base.
  EXPECT_EQ(Between(svg, "@keyframes c0{", "\n"),
            "0%{visibility:visible}50%{--n:1}"
            "100%{visibility:visible;--n:1;--b:0}}");
  EXPECT_EQ(facts.changed_cells, 19 + 52 + 1);
}

TEST(SvgWriter, PlaysAsTheLoopSaysAndHoldsThePosterWhenMotionIsReduced) {
  const TextReel reel =
      Reel({Plain("a"), Plain("b"), Plain("c")}, 1, {1, 2, 3}, {1, 1, 1});
  struct Case {
    const char* name;
    text::PlayOptions options;
    std::string animation;
    std::string reduced;
  };
  const Case cases[] = {
      {"forever",
       {"", 10, {LoopSetting::Kind::kForever, 0}, 1, 0},
       "animation:30ms step-end infinite}",
       "--n:0;--b:0"},
      {"once, holding the last frame",
       {"", 10, {LoopSetting::Kind::kOnce, 0}, 2, 0},
       "animation:30ms step-end 1 forwards}",
       "--n:1;--b:1"},
      {"three times",
       {"", 10, {LoopSetting::Kind::kTimes, 3}, 9, 0},
       "animation:30ms step-end 3 forwards}",
       "--n:2;--b:2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string svg = SvgText(reel, c.options);
    EXPECT_EQ(Between(svg, ".c{", "\n"), c.animation);
    EXPECT_EQ(Between(svg, "(prefers-reduced-motion:reduce){", "}}"),
              ".c{animation:none;visibility:hidden}.p{visibility:visible;" +
                  c.reduced);
  }
}

TEST(SvgWriter, ShowsEachChunkOnlyWhileItsFramesAre) {
  // 33 frames of 10 ms: frames 1 to 32 in chunk 0, frame 33 in chunk 1,
  // which takes over at 320 ms of 330.
  std::vector<std::uint32_t> frame_rows;
  for (int f = 0; f < 33; ++f) frame_rows.push_back(1 + f % 2);
  const TextReel reel =
      Reel({Plain("a"), Plain("b")}, 1, frame_rows, std::vector<int>(33, 1));
  const std::string svg = SvgText(reel, {"", 10, {}, 33, 0});
  EXPECT_NE(svg.find("93.939394%{--n:31;--b:31}"
                     "96.969697%,100%{visibility:hidden;display:none}}"),
            svg.npos);
  EXPECT_EQ(Between(svg, "@keyframes c1{", "\n"),
            "0%{visibility:hidden;display:none}96.969697%{visibility:visible;"
            "display:inline}100%{visibility:visible;--n:0;--b:0}}");
  // Hidden where no animation runs, which shows the first frame.
  EXPECT_NE(svg.find(R"x(<g class="c p" visibility="hidden" )x"
                     R"x(style="animation-name:c1">)x"),
            svg.npos);
}

// Each keyframe offset of `svg`'s chunks, in order, as written (without
// its '%').
std::vector<std::vector<std::string>> KeyframeOffsets(const std::string& svg) {
  std::vector<std::vector<std::string>> chunks;
  for (std::size_t at = 0;
       (at = svg.find("@keyframes c", at)) != std::string::npos;) {
    const std::size_t end = svg.find('\n', at);
    chunks.emplace_back();
    for (std::size_t open = svg.find('{', at) + 1; open < end;) {
      const std::size_t percent = svg.find('%', open);
      if (percent >= end) break;
      chunks.back().push_back(svg.substr(open, percent - open));
      open = svg.find('}', percent) + 1;
    }
    at = end;
  }
  return chunks;
}

TEST(SvgWriter, EveryOffsetStandsInsideTheLoopHoweverLongItIs) {
  // 10,000 frames of 10,000 ticks, then 20,000 of one tick, at 1 ms a
  // tick: a loop of 100,020,000 ms, whose offsets step by a hundred-
  // millionth of it, so that a one-tick frame takes 0.9998 of a step. The
  // frames alternate between two rows; the last frame is a row of its own,
  // 2 ticks long, which lands on a step before 100% of its own.
  constexpr int kLong = 10000;
  constexpr int kShort = 20000;
  std::vector<std::uint32_t> frame_rows;
  std::vector<int> durations;
  for (int f = 0; f < kLong + kShort; ++f) {
    frame_rows.push_back(1 + f % 2);
    durations.push_back(f < kLong ? 10000 : 1);
  }
  frame_rows.push_back(3);
  durations.push_back(2);
  const TextReel reel =
      Reel({Plain("a"), Plain("b"), Plain("z")}, 1, frame_rows, durations);
  // The offset of each frame's start, rounded to a step, worked out in
  // whole numbers: a frame has an offset of its own when that offset is
  // past the last frame kept and before the next frame's.
  std::int64_t total = 0;
  for (const int ticks : durations) total += ticks;
  // (A time of this loop times 2 * 10^8 fits in 64 bits.)
  const auto step = [&](std::int64_t time) {
    return (time * 200'000'000 + total) / (2 * total);
  };
  std::int64_t kept = 1;
  std::int64_t kept_step = 0;
  std::int64_t start = durations[0];
  for (std::size_t f = 1; f < durations.size(); ++f) {
    const std::int64_t next = start + durations[f];
    if (step(start) > kept_step && step(start) < step(next)) {
      ++kept;
      kept_step = step(start);
    }
    start = next;
  }
  ASSERT_LT(kept, kLong + kShort + 1);

  text::WrittenFacts facts;
  const std::string svg = SvgText(reel, {"", 1, {}, 1, 0}, &facts);
  EXPECT_EQ(facts.frames, kept);
  EXPECT_EQ(facts.frames_too_short, kLong + kShort + 1 - kept);
  EXPECT_NE(svg.find("data-frames=\"" + std::to_string(kept) + "\""), svg.npos);
  // Each chunk's offsets rise strictly from 0%, every one inside the loop
  // but the last chunk's closing 100%.
  const std::vector<std::vector<std::string>> chunks = KeyframeOffsets(svg);
  ASSERT_EQ(static_cast<std::int64_t>(chunks.size()), (kept + 31) / 32);
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    SCOPED_TRACE("chunk " + std::to_string(c));
    const std::vector<std::string>& offsets = chunks[c];
    ASSERT_GE(offsets.size(), 2u);
    EXPECT_EQ(offsets.front(), "0");
    const bool last = c + 1 == chunks.size();
    if (last) {
      EXPECT_EQ(offsets.back(), "100");
    }
    for (std::size_t k = 1; k + (last ? 1 : 0) < offsets.size(); ++k) {
      const double offset = std::stod(offsets[k]);
      EXPECT_GT(offset, std::stod(offsets[k - 1])) << offsets[k];
      EXPECT_LT(offset, 100) << offsets[k];
    }
  }
  // The last frame, "z", is the last layer, and the one the film ends on.
  const std::string layers = Between(svg, "<g class=\"reel\">", "</svg>");
  EXPECT_EQ(Between(layers.substr(layers.rfind("<g style=")), ">", "</g>"),
            "<text>z</text>");
}

TEST(SvgWriter, AStillShowsOneFrameWithoutMotion) {
  const TextReel reel = Reel({Plain("a"), Plain("b")}, 1, {1, 2}, {1, 1});
  const std::string svg = SvgText(reel, {"", 10, {}, 1, 2});
  EXPECT_EQ(svg.find("@keyframes"), svg.npos);
  EXPECT_EQ(svg.find("animation"), svg.npos);
  // A row shown once stands where it is shown.
  EXPECT_EQ(Between(svg, "<g class=\"reel\">", "</g></g></svg>"),
            R"x(<g class="c"><g><text>b</text></g></g>)x");
  EXPECT_EQ(Between(svg, "<defs>", "</defs>"), "");
}

TEST(SvgWriter, LaysOutCellsByTheirColumnsAndStyles) {
  // A wide character, a cluster of two code points, a styled run, an
  // inverse cell on a coloured ground.
  TextRow row;
  row.text =
      "ab\xE4\xB8\x96"
      "e\xCC\x81"
      "xy!";
  row.shapes = {{1, 1}, {1, 1}, {1, 2}, {2, 1}, {1, 1}, {1, 1}, {1, 1}};
  CellStyle red;
  red.foreground = 0xcd0000;
  red.flags = text::kBold;
  CellStyle inverse;
  inverse.background = 0x0000ee;
  inverse.flags = text::kInverse;
  row.runs = {{CellStyle{}, 4}, {red, 2}, {inverse, 1}};
  row.columns = 8;
  const std::string svg = SvgText(Reel({row}, 1, {1}, {1}), {"", 10, {}, 1, 0});
  EXPECT_EQ(
      Between(svg, "<g class=\"c\"><g>", "</g></g></g></g></svg>"),
      R"x(<g><rect class="b0" x="58.8" y="-13" width="8.4" height="17"/>)x"
      R"x(<text><tspan textLength="16.8">ab</tspan>)x"
      "<tspan x=\"16.8\" class=\"e\">\xE4\xB8\x96</tspan>"
      "<tspan x=\"33.6\">e\xCC\x81</tspan>"
      R"x(<tspan x="42" class="s0" textLength="16.8">xy</tspan>)x"
      R"x(<tspan x="58.8" class="s1">!</tspan></text></g>)x");
  EXPECT_NE(svg.find(".s0{fill:#cd0000;font-weight:bold}"), svg.npos);
  // Inverse: the text takes the ground's colour, the ground the text's.
  EXPECT_NE(svg.find(".s1{fill:#0000ee}"), svg.npos);
  EXPECT_NE(svg.find("text,path,.b0{fill:#e6e6e6}"), svg.npos);
}

TEST(SvgWriter, NumbersClassesInTheOrderTheFramesFirstShowThemOnAnyThreads) {
  // 400 frames of two rows, "a" and "b" by turns, but for green and yellow
  // in frame 50, blue in frames 150 and 360 and red in frame 350: on four
  // threads each falls in a stretch of frames of its own, and blue shows
  // again in red's.
  const auto colored = [](std::string text, std::uint32_t color) {
    CellStyle style;
    style.foreground = color;
    TextRow row = Plain(std::move(text));
    row.runs = {{style, 1}};
    return row;
  };
  std::vector<std::uint32_t> frame_rows;
  for (std::uint32_t f = 0; f < 400; ++f) {
    const std::uint32_t plain = f % 2 == 0 ? 1 : 2;
    if (f == 50) {
      frame_rows.insert(frame_rows.end(), {3, 4});
    } else if (f == 150 || f == 360) {
      frame_rows.insert(frame_rows.end(), {plain, 5});
    } else if (f == 350) {
      frame_rows.insert(frame_rows.end(), {6, plain});
    } else {
      frame_rows.insert(frame_rows.end(), {plain, plain});
    }
  }
  const TextReel reel = Reel(
      {Plain("a"), Plain("b"), colored("g", 0x00ff00), colored("y", 0xffff00),
       colored("u", 0x0000ff), colored("r", 0xff0000)},
      2, frame_rows, std::vector<int>(400, 1));
  const text::PlayOptions options{"t", 100, {}, 1, 0};
  const std::string one = SvgText(reel, options);
  EXPECT_NE(one.find(".s0{fill:#00ff00}.s1{fill:#ffff00}.s2{fill:#0000ff}"
                     ".s3{fill:#ff0000}"),
            one.npos);
  internal::Workers workers(4);
  EXPECT_EQ(SvgText(reel, options, nullptr, &workers), one);
}

TEST(SvgWriter, RunsOnlyCharactersTheFirstFontsDrawAColumnWide) {
  // Such runs are laid out to their columns as one piece; any other
  // character may come from a fallback font of another width.
  struct Case {
    const char* name;
    std::string row;
    std::string text;
  };
  const Case cases[] = {
      {"Latin, box drawing and blocks make one run, the shapes left out at "
       "its end",
       "a\xC3\xA4\xC5\xBF\xE2\x94\x80\xE2\x95\xBF\xE2\x96\x9F",
       "<g><path d=\"M25.2-5h8.4v1h-8.4zM36.8-13h2v8.5h-2zM37.3-4.5h1v8.5h-1z"
       "M46.2-13h4.2v8.5h-4.2zM42-4.5h8.4v8.5h-8.4z\"/>"
       "<text textLength=\"25.2\">a\xC3\xA4\xC5\xBF</text></g>"},
      {"braille in runs of its own, scaled to their columns; geometric "
       "shapes at their columns",
       "a\xE2\xA0\x8B\xE2\xA0\x99\xE2\x96\xA0",
       "<text><tspan>a</tspan><tspan x=\"8.4\" textLength=\"16.8\" "
       "lengthAdjust=\"spacingAndGlyphs\">\xE2\xA0\x8B\xE2\xA0\x99</tspan>"
       "<tspan x=\"25.2\">\xE2\x96\xA0</tspan></text>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text::TextRow row = Plain(c.row);
    // One cell a code point.
    std::size_t cells = 0;
    for (const char byte : c.row) cells += (byte & 0xC0) != 0x80;
    row.shapes.assign(cells, text::CellShape{});
    row.runs = {{text::CellStyle{}, static_cast<std::uint32_t>(cells)}};
    row.columns = static_cast<int>(cells);
    const std::string svg =
        SvgText(Reel({row}, 1, {1}, {1}), {"", 10, {}, 1, 0});
    EXPECT_EQ(Between(svg, "<g class=\"c\"><g>", "</g></g></g></g></svg>"),
              c.text);
  }
}

TEST(SvgWriter, FrameTextAndTitleNeverBecomeMarkup) {
  const TextReel reel = Reel({Plain("<script>&amp;]]>\"'")}, 1, {1}, {1});
  const std::string svg = SvgText(reel, {"a <b> & \"c\"", 10, {}, 1, 0});
  EXPECT_NE(svg.find("<title id=\"_t\">a &lt;b&gt; &amp; \"c\"</title>"),
            svg.npos);
  EXPECT_NE(svg.find("&lt;script&gt;&amp;amp;]]&gt;\"'"), svg.npos);
  EXPECT_EQ(svg.find("<script"), svg.npos);
  EXPECT_EQ(svg.find("]]>"), svg.npos);
}

TEST(SvgWriter, WritesAllOrNothing) {
  MemoryByteSink sink;
  const TextReel reel = Reel({Plain("a")}, 1, {1}, {1});
  text::WrittenFacts facts;
  ASSERT_TRUE(WriteSvg(sink, "a.svg", reel, {"", 10, {}, 1, 0}, &facts).ok());
  EXPECT_EQ(sink.page(), SvgText(reel, {"", 10, {}, 1, 0}));
  EXPECT_EQ(facts.size, sink.page().size());
}

}  // namespace
}  // namespace textreel::svg
