// When a picture's frames show: frames too short for browsers merged into
// the frame before, and delays rounded from their ends so that they add up
// to the film's length; and the palette a reel's styles need.

#include "converter/raster/frame_timing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "converter/raster/frame_painter.h"
#include "tests/converter/reel_fixtures.h"

namespace textreel::raster {
namespace {

TEST(TimeFrames, MergesFramesTooShortIntoTheFrameBefore) {
  struct Case {
    const char* name;
    std::vector<int> durations;
    int tick;
    // Frame, start and end of each frame shown.
    std::vector<ShownFrame> shown;
    std::int64_t merged;
  };
  const Case cases[] = {
      {"none too short",
       {1, 1, 1},
       130,
       {{0, 0, 130}, {1, 130, 260}, {2, 260, 390}},
       0},
      {"the middle one", {5, 1, 5}, 10, {{0, 0, 60}, {2, 60, 110}}, 1},
      {"exactly the shortest stays", {2, 2}, 10, {{0, 0, 20}, {1, 20, 40}}, 0},
      {"the first ones go to the first long enough",
       {1, 1, 5},
       10,
       {{2, 0, 70}},
       2},
      {"all too short: the first for the whole film",
       {1, 1},
       10,
       {{0, 0, 20}},
       1},
      {"no frames", {}, 10, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameTimes times = TimeFrames(c.durations, c.tick, kShortestGifFrame);
    ASSERT_EQ(times.frames.size(), c.shown.size());
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      EXPECT_EQ(times.frames[i].frame, c.shown[i].frame) << i;
      EXPECT_EQ(times.frames[i].start, c.shown[i].start) << i;
      EXPECT_EQ(times.frames[i].end, c.shown[i].end) << i;
    }
    EXPECT_EQ(times.merged, c.merged);
  }
}

TEST(DelayInSteps, RoundsEachEndSoTheSumKeepsTheFilmsLength) {
  // Frames of 25 ms in centiseconds: 3, 2, 3, 2, never drifting.
  const std::vector<int> durations(40, 25);
  const FrameTimes times = TimeFrames(durations, 1, kShortestGifFrame);
  std::int64_t sum = 0;
  for (std::size_t i = 0; i < times.frames.size(); ++i) {
    const std::int64_t delay = DelayInSteps(times.frames[i], 10);
    EXPECT_EQ(delay, i % 2 == 0 ? 3 : 2) << i;
    sum += delay;
  }
  EXPECT_EQ(sum, 100);
  // A frame of two steps or more never shows for less than two, wherever
  // it starts.
  for (std::int64_t start = 0; start < 10; ++start) {
    for (std::int64_t length = 20; length < 30; ++length) {
      EXPECT_GE(DelayInSteps({0, start, start + length}, 10), 2)
          << start << " " << length;
    }
  }
}

TEST(ReelPalette, HoldsEachStylesGroundInkAndTheLevelsBetween) {
  const PictureColors colors{0xFFFFFF, 0x000000};
  // The plain style alone: ground, ink and three levels, 0x40 apart.
  const text::TextReel plain =
      testing::Reel({testing::Plain("ab")}, 1, {1}, {1});
  const std::optional<std::vector<std::uint32_t>> palette =
      ReelPalette(plain, colors, 255);
  ASSERT_TRUE(palette);
  EXPECT_EQ(*palette, (std::vector<std::uint32_t>{0x000000, 0x404040, 0x808080,
                                                  0xBFBFBF, 0xFFFFFF}));
  EXPECT_FALSE(ReelPalette(plain, colors, 4));
  // A red run adds its pair's levels; inverse adds none of its own.
  text::TextRow red = testing::Plain("xy");
  red.runs = {{{0xFF0000, text::kDefaultColor, 0}, 1},
              {{text::kDefaultColor, text::kDefaultColor, text::kInverse}, 1}};
  const text::TextReel two = testing::Reel({red}, 1, {1}, {1});
  const std::optional<std::vector<std::uint32_t>> more =
      ReelPalette(two, colors, 255);
  ASSERT_TRUE(more);
  EXPECT_EQ(more->size(), 9u);
  for (int level = 0; level <= kCoverageLevels; ++level) {
    EXPECT_TRUE(std::binary_search(more->begin(), more->end(),
                                   Blend(0x000000, 0xFF0000, level)));
    EXPECT_EQ(Blend(0x123456, 0xABCDEF, level),
              Blend(0xABCDEF, 0x123456, kCoverageLevels - level));
  }
}

}  // namespace
}  // namespace textreel::raster
