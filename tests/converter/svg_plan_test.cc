#include "converter/svg/svg_plan.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "converter/svg/svg_document.h"
#include "tests/converter/reel_fixtures.h"

namespace textreel::svg {
namespace {

using testing::Plain;
using testing::Reel;
using text::TextReel;

// A measure that answers from tables: each row's size (its hash is its
// size unless given), each pair's overlay size; unknown pairs differ by a
// large overlay.
class TableMeasure final : public RowMeasure {
 public:
  std::map<std::uint32_t, Measured> rows;
  std::map<std::pair<std::uint32_t, std::uint32_t>, Measured> overlays;

  Measured Row(std::uint32_t row) override {
    const auto found = rows.find(row);
    return found != rows.end() ? found->second : Measured{1000, row, 0};
  }
  Measured Overlay(std::uint32_t under, std::uint32_t row) override {
    const auto found = overlays.find({under, row});
    return found != overlays.end()
               ? found->second
               : Measured{5000, std::uint64_t{under} << 32 | row, 1};
  }
};

// Frames of `height` rows, each frame its own first row in `reel`.
std::vector<ShownFrame> EveryFrame(const TextReel& reel, int height) {
  std::vector<ShownFrame> frames;
  for (std::size_t f = 0; f < reel.durations.size(); ++f) {
    frames.push_back({f * static_cast<std::size_t>(height), 1});
  }
  return frames;
}

TEST(SvgShownFrames, JoinsRepeatsAndFindsThePosterAndTheStill) {
  // Frames A A B A of one row: the second joined to the first.
  const TextReel reel =
      Reel({Plain("a"), Plain("b")}, 1, {1, 1, 2, 1}, {1, 2, 3, 4});
  struct Case {
    const char* name;
    text::PlayOptions options;
    std::vector<std::pair<std::size_t, std::int64_t>> frames;
    std::size_t poster;
  };
  const Case cases[] = {
      {"every frame, the poster the first",
       {"", 10, {}, 1, 0},
       {{0, 3}, {2, 3}, {3, 4}},
       0},
      {"a poster in a joined frame is the frame it joined",
       {"", 10, {}, 2, 0},
       {{0, 3}, {2, 3}, {3, 4}},
       0},
      {"a poster past the last frame is the last",
       {"", 10, {}, 99, 0},
       {{0, 3}, {2, 3}, {3, 4}},
       2},
      {"a still of frame 3", {"", 10, {}, 1, 3}, {{2, 1}}, 0},
      {"a still past the last frame is the last",
       {"", 10, {}, 1, 9},
       {{3, 1}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ShownFrames shown = ShowFrames(reel, c.options);
    std::vector<std::pair<std::size_t, std::int64_t>> frames;
    for (const ShownFrame& frame : shown.frames) {
      frames.push_back({frame.first_row, frame.ticks});
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(shown.poster, c.poster);
  }
  // A reel of no frames shows one frame of its empty rows.
  const ShownFrames none = ShowFrames(TextReel{}, {"", 10, {}, 1, 0});
  ASSERT_EQ(none.frames.size(), 1u);
  EXPECT_EQ(none.frames[0].first_row, 0u);
  EXPECT_FALSE(none.animated());
}

TEST(SvgShownFrames, KeepsApartRepeatsWhoseCursorsAreDrawnApart) {
  // Five frames of the same row "ab": a cursor at column 0, the same, at
  // column 1, hidden there, hidden at column 0, then past the row's
  // width, which is not drawn either.
  TextReel reel =
      Reel({Plain("ab")}, 1, {1, 1, 1, 1, 1, 1}, {1, 2, 3, 4, 5, 6});
  using text::FrameCursor;
  const FrameCursor at0{0, 0, true, text::CursorShape::kBlock, false};
  const FrameCursor at1{1, 0, true, text::CursorShape::kBlock, false};
  reel.cursors = {at0,
                  {0, 0, true, text::CursorShape::kBlock, true},
                  at1,
                  {1, 0, false, text::CursorShape::kBlock, false},
                  {0, 0, false, text::CursorShape::kBar, false},
                  {5, 0, true, text::CursorShape::kBlock, false}};
  const ShownFrames shown = ShowFrames(reel, {"", 10, {}, 1, 0});
  std::vector<std::pair<std::size_t, std::int64_t>> frames;
  for (const ShownFrame& frame : shown.frames) {
    frames.push_back({frame.first_row, frame.ticks});
  }
  // Blinking is never drawn, so the second frame joins the first; the
  // hidden cursors and the one off the screen draw alike.
  EXPECT_EQ(frames, (std::vector<std::pair<std::size_t, std::int64_t>>{
                        {0, 3}, {2, 3}, {3, 15}}));
}

TEST(SvgShownFrames, JoinsAFrameTooShortToTimeToTheFrameBefore) {
  // Frames A B A of 200,000,000, 1 and 1 ticks: the loop's steps are
  // 2.00000002 ticks, B starts at 99.999999% and the last A at
  // 99.9999995%, which rounds to 100%: it has no step of its own and is
  // shown as part of B, the poster with it.
  const TextReel reel =
      Reel({Plain("a"), Plain("b")}, 1, {1, 2, 1}, {200'000'000, 1, 1});
  const ShownFrames shown = ShowFrames(reel, {"", 1, {}, 3, 0});
  ASSERT_EQ(shown.frames.size(), 2u);
  EXPECT_EQ(shown.frames[0].ticks, 200'000'000);
  EXPECT_EQ(shown.frames[1].first_row, 1u);
  EXPECT_EQ(shown.frames[1].ticks, 2);
  EXPECT_EQ(shown.too_short, 1);
  EXPECT_EQ(shown.poster, 1u);
  EXPECT_EQ(PercentUnits(200'000'000, 200'000'002), 99'999'999);
}

TEST(SvgPlan, DrawsAFrameAsChangesWhenTheyCostNoMoreThanTheWholeFrame) {
  // Two frames of one row: A, then B. Drawn whole, B costs its size; as
  // changes, its overlay over A and kChangeRowBytes.
  struct Case {
    const char* name;
    std::uint64_t row_size;
    std::uint64_t overlay_size;
    bool whole;
  };
  const Case cases[] = {
      {"changes cheaper", 100, 90, false},
      {"changes cost exactly as much", 100, 100 - kChangeRowBytes, false},
      {"changes one byte dearer", 100, 101 - kChangeRowBytes, true},
  };
  const TextReel reel = Reel({Plain("a"), Plain("b")}, 1, {1, 2}, {1, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableMeasure measure;
    measure.rows[1] = {50, 1, 0};
    measure.rows[2] = {c.row_size, 2, 0};
    measure.overlays[{1, 2}] = {c.overlay_size, 12, 0};
    const FramePlan plan = PlanFrames(reel, 1, EveryFrame(reel, 1), measure);
    EXPECT_EQ(plan.drawn_whole, (std::vector<char>{1, c.whole}));
    ASSERT_EQ(plan.shows.size(), 2u);
    const Drawing& second =
        plan.drawings[static_cast<std::size_t>(plan.shows[1])];
    EXPECT_EQ(second.kind,
              c.whole ? Drawing::Kind::kRow : Drawing::Kind::kOverlay);
    EXPECT_EQ(second.base, -1);
  }
}

TEST(SvgPlan, WeighsRowsDrawnBeforeAsUsesAndEmptyRowsAsNothing) {
  // Frames [A, B] then [B, empty]: whole, the second frame costs a use of
  // B and nothing for the empty row.
  struct Case {
    const char* name;
    std::uint64_t overlays;  // each of the two rows' overlays
    bool whole;
  };
  const Case cases[] = {
      {"changes within a use and an empty row",
       (kUseBytes + kEmptyRowBytes) / 2 - kChangeRowBytes, false},
      {"changes past them", (kUseBytes + kEmptyRowBytes) / 2, true},
  };
  const TextReel reel = Reel({Plain("a"), Plain("b")}, 2, {1, 2, 2, 0}, {1, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableMeasure measure;
    measure.overlays[{1, 2}] = {c.overlays, 12, 0};
    measure.overlays[{2, 0}] = {c.overlays, 20, 0};
    const FramePlan plan = PlanFrames(reel, 2, EveryFrame(reel, 2), measure);
    EXPECT_EQ(plan.drawn_whole[1], c.whole);
  }
}

TEST(SvgPlan, ARowIsWeighedAsAUseOnceAFrameHasDrawnItWhole) {
  // Two places. B stands in the first from frame 1 on, weighed at its
  // size while frames of changes leave it undrawn, and is drawn whole at
  // the start of the second chunk. In frame 33 it weighs as a use: the
  // whole frame (a use and X2) is smaller than X2's changes over X1.
  std::vector<std::uint32_t> frame_rows = {1, 3};
  for (std::size_t f = 1; f <= kChunkFrames; ++f) {
    frame_rows.insert(frame_rows.end(), {2, 4});
  }
  frame_rows.insert(frame_rows.end(), {2, 5});
  const TextReel reel =
      Reel({Plain("a"), Plain("b"), Plain("x0"), Plain("x1"), Plain("x2")}, 2,
           frame_rows, std::vector<int>(frame_rows.size() / 2, 1));
  TableMeasure measure;
  measure.rows[2] = {30, 2, 0};
  measure.rows[5] = {100, 5, 0};
  measure.overlays[{1, 2}] = {10, 12, 0};
  measure.overlays[{3, 4}] = {10, 34, 0};
  // More than a use and X2 (117), less than B's size and X2 (130).
  measure.overlays[{4, 5}] = {120, 45, 0};
  const FramePlan plan = PlanFrames(reel, 2, EveryFrame(reel, 2), measure);
  EXPECT_EQ(plan.drawn_whole[1], 0);
  EXPECT_EQ(
      plan.drawings[static_cast<std::size_t>(plan.shows[2 * kChunkFrames])]
          .kind,
      Drawing::Kind::kRow);
  EXPECT_EQ(plan.drawn_whole[kChunkFrames + 1], 1);
}

TEST(SvgPlan, DrawsANewRowOverTheWholeRowLastShownInItsPlaceWhenSmaller) {
  // Frames [A, C] then [B, D]; the first row's changes make the second
  // frame dearer as changes, so it is drawn whole. D is drawn over C when
  // its overlay and the group around it take fewer bytes than D.
  struct Case {
    const char* name;
    std::uint64_t overlay_size;
    bool over_base;
  };
  const Case cases[] = {
      {"overlay smaller", 100 - kOverBaseBytes - 1, true},
      {"overlay as large", 100 - kOverBaseBytes, false},
  };
  const TextReel reel = Reel({Plain("a"), Plain("b"), Plain("c"), Plain("d")},
                             2, {1, 3, 2, 4}, {1, 1});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TableMeasure measure;
    measure.rows[2] = {100, 2, 0};
    measure.rows[4] = {100, 4, 0};
    measure.overlays[{1, 2}] = {500, 12, 0};
    measure.overlays[{3, 4}] = {c.overlay_size, 34, 0};
    const FramePlan plan = PlanFrames(reel, 2, EveryFrame(reel, 2), measure);
    ASSERT_EQ(plan.drawn_whole[1], 1);
    const auto c_drawing = static_cast<std::size_t>(plan.shows[1]);
    const Drawing& d = plan.drawings[static_cast<std::size_t>(plan.shows[3])];
    if (c.over_base) {
      EXPECT_EQ(d.kind, Drawing::Kind::kOverlay);
      EXPECT_EQ(d.base, static_cast<std::int64_t>(c_drawing));
      EXPECT_EQ(d.under, 3u);
      // C is shown once and drawn under D once.
      EXPECT_EQ(plan.drawings[c_drawing].uses, 2);
    } else {
      EXPECT_EQ(d.kind, Drawing::Kind::kRow);
      EXPECT_EQ(plan.drawings[c_drawing].uses, 1);
    }
  }
}

TEST(SvgPlan, AFrameOfChangesLeavesTheBaseOfItsPlacesAsItWas) {
  // One row: A (whole), B (as changes), then, at the start of the next
  // chunk, C: drawn over A, the whole row last shown, not over B.
  std::vector<std::uint32_t> frame_rows(kChunkFrames + 1, 2);
  frame_rows[0] = 1;
  frame_rows[kChunkFrames] = 3;
  const TextReel reel =
      Reel({Plain("a"), Plain("b"), Plain("c")}, 1, frame_rows,
           std::vector<int>(frame_rows.size(), 1));
  TableMeasure measure;
  measure.rows[3] = {100, 3, 0};
  measure.overlays[{1, 2}] = {10, 12, 0};
  measure.overlays[{1, 3}] = {10, 13, 0};
  const FramePlan plan = PlanFrames(reel, 1, EveryFrame(reel, 1), measure);
  EXPECT_EQ(plan.drawn_whole[1], 0);
  // Frames 2 to 31 repeat frame 1 here (the plan is given them unjoined):
  // nothing changes, nothing is drawn.
  EXPECT_EQ(plan.shows[2], -1);
  EXPECT_EQ(plan.drawn_whole[kChunkFrames], 1);
  const Drawing& c =
      plan.drawings[static_cast<std::size_t>(plan.shows[kChunkFrames])];
  EXPECT_EQ(c.kind, Drawing::Kind::kOverlay);
  EXPECT_EQ(c.under, 1u);
  EXPECT_EQ(c.base, plan.shows[0]);
}

TEST(SvgPlan, DrawingsThatSpellAlikeAreOne) {
  // A and A2 spell alike; B drawn over A2 spells like the whole row C.
  const TextReel reel = Reel({Plain("a"), Plain("a"), Plain("b"), Plain("c")},
                             1, {1, 2, 3, 4}, {1, 1, 1, 1});
  TableMeasure measure;
  measure.rows[1] = {40, 7, 7};
  measure.rows[2] = {40, 7, 7};
  measure.rows[3] = {1000, 3, 0};
  measure.rows[4] = {30, 9, 9};
  measure.overlays[{1, 2}] = {0, 0, 0};
  measure.overlays[{2, 3}] = {30, 9, 9};
  const FramePlan plan = PlanFrames(reel, 1, EveryFrame(reel, 1), measure);
  // A2 is left as A was: a frame of no changes.
  EXPECT_EQ(plan.drawn_whole[1], 0);
  EXPECT_EQ(plan.shows[1], -1);
  // B as its changes over A2; C whole, the same drawing.
  EXPECT_EQ(plan.drawn_whole[2], 0);
  EXPECT_EQ(plan.drawn_whole[3], 1);
  EXPECT_EQ(plan.shows[2], plan.shows[3]);
  EXPECT_EQ(plan.drawings[static_cast<std::size_t>(plan.shows[3])].uses, 2);
}

TEST(SvgPlan, ARowThatSpellsLikeOneDrawnBeforeIsUsedOrDrawnOverItsBase) {
  // [A] then, at the start of the next chunk, [A2], a row that spells as
  // A does. Where A2 drawn over A spells nothing, the group that uses A is
  // smaller than A2: A2 is that group. Otherwise A2 is A's drawing.
  std::vector<std::uint32_t> frame_rows(kChunkFrames + 1, 1);
  frame_rows[kChunkFrames] = 2;
  const TextReel reel = Reel({Plain("a"), Plain("a")}, 1, frame_rows,
                             std::vector<int>(frame_rows.size(), 1));
  for (const bool empty_overlay : {true, false}) {
    SCOPED_TRACE(empty_overlay ? "empty overlay" : "large overlay");
    TableMeasure measure;
    measure.rows[1] = {40, 7, 7};
    measure.rows[2] = {40, 7, 7};
    if (empty_overlay) measure.overlays[{1, 2}] = {0, 0, 0};
    const FramePlan plan = PlanFrames(reel, 1, EveryFrame(reel, 1), measure);
    const Drawing& a2 =
        plan.drawings[static_cast<std::size_t>(plan.shows[kChunkFrames])];
    if (empty_overlay) {
      EXPECT_EQ(a2.kind, Drawing::Kind::kOverlay);
      EXPECT_EQ(a2.base, plan.shows[0]);
      EXPECT_EQ(a2.spelling.size, 0u);
    } else {
      EXPECT_EQ(plan.shows[kChunkFrames], plan.shows[0]);
      EXPECT_EQ(plan.drawings.size(), 1u);
    }
  }
}

TEST(SvgDefinitions, DefinesWhatShowsTwiceAndTheBasesOfWhatShowsOnce) {
  // Drawings: 0 a whole row shown and drawn under 1 and 3; 1 over 0, shown
  // twice; 2 a row shown once; 3 over 0, shown once.
  FramePlan plan;
  plan.drawings = {{Drawing::Kind::kRow, 1, 0, -1, {}, 3},
                   {Drawing::Kind::kOverlay, 2, 1, 0, {}, 2},
                   {Drawing::Kind::kRow, 3, 0, -1, {}, 1},
                   {Drawing::Kind::kOverlay, 4, 1, 0, {}, 1}};
  plan.shows = {1, 2, -1, 0, 3, 1};
  const Definitions definitions = NumberDefinitions(plan);
  // 1 is met first and takes the first id; its base is defined first.
  EXPECT_EQ(definitions.ids, (std::vector<std::int64_t>{1, 0, -1, -1}));
  EXPECT_EQ(definitions.order, (std::vector<std::size_t>{0, 1}));
}

}  // namespace
}  // namespace textreel::svg
