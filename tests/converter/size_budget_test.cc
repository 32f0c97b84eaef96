#include "converter/size_budget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/converter/reel_fixtures.h"

namespace textreel {
namespace {

using testing::Plain;
using testing::Reel;

// A reel of one row a frame, frame f showing row f + 1 for durations[f]
// ticks.
text::TextReel Film(const std::vector<int>& durations) {
  std::vector<text::TextRow> rows;
  std::vector<std::uint32_t> frame_rows;
  for (std::size_t f = 0; f < durations.size(); ++f) {
    rows.push_back(Plain("frame " + std::to_string(f)));
    frame_rows.push_back(static_cast<std::uint32_t>(f + 1));
  }
  return Reel(rows, 1, frame_rows, durations);
}

// An output that takes 100 bytes, then 10 a frame: the sizes a writer's
// output grows by, without writing one.
std::uint64_t TenAFrame(const text::TextReel& reel) {
  return 100 + 10 * reel.durations.size();
}

// Each frame's row and ticks, as "row:ticks".
std::vector<std::string> Shown(const text::TextReel& reel) {
  std::vector<std::string> shown;
  for (std::size_t f = 0; f < reel.durations.size(); ++f) {
    shown.push_back(std::to_string(reel.frame_rows[f]) + ":" +
                    std::to_string(reel.durations[f]));
  }
  return shown;
}

TEST(SizeBudget, MergesTheShortestFramesThenCutsTheEnd) {
  // Frames of 5, 1, 3, 1, 2, 4 ticks: 160 bytes whole.
  const std::vector<int> durations = {5, 1, 3, 1, 2, 4};
  struct Case {
    const char* name;
    std::uint64_t max_size;
    std::vector<std::string> shown;
    std::int64_t merged;
    std::int64_t cut;
    std::vector<std::int64_t> shown_by;
  };
  const Case cases[] = {
      {"fits as it is",
       160,
       {"1:5", "2:1", "3:3", "4:1", "5:2", "6:4"},
       0,
       0,
       {0, 1, 2, 3, 4, 5}},
      // The two frames of 1 tick go into the frames before them, the
      // earlier first of two alike.
      {"one byte over: the shortest frame merged",
       159,
       {"1:6", "3:3", "4:1", "5:2", "6:4"},
       1,
       0,
       {0, 0, 1, 2, 3, 4}},
      {"both shortest merged",
       140,
       {"1:6", "3:4", "5:2", "6:4"},
       2,
       0,
       {0, 0, 1, 1, 2, 3}},
      // Half the frames at most are merged (the 2-tick one too), then the
      // end is cut.
      {"merged up to half, then cut",
       120,
       {"1:6", "3:6"},
       3,
       1,
       {0, 0, 1, 1, 1, -1}},
      {"the first frame alone", 110, {"1:6"}, 1, 4, {0, 0, -1, -1, -1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text::TextReel reel = Film(durations);
    BudgetOutcome outcome;
    ASSERT_TRUE(
        FitReelToSize(reel, c.max_size, "out.svg", TenAFrame, outcome).ok());
    EXPECT_EQ(Shown(reel), c.shown);
    EXPECT_EQ(outcome.merged, c.merged);
    EXPECT_EQ(outcome.cut, c.cut);
    EXPECT_EQ(outcome.shown_by, c.shown_by);
    EXPECT_EQ(outcome.size, TenAFrame(reel));
    EXPECT_LE(outcome.size, c.max_size);
  }
}

TEST(SizeBudget, AnOutputThatCannotHoldOneFrameFailsAndLeavesTheReel) {
  text::TextReel reel = Film({2, 1, 1});
  BudgetOutcome outcome;
  const Status status = FitReelToSize(reel, 109, "out.svg", TenAFrame, outcome);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.path(), "out.svg");
  EXPECT_EQ(Shown(reel), (std::vector<std::string>{"1:2", "2:1", "3:1"}));
}

TEST(SizeBudget, KeepsEachKeptFramesCursorAndMovesChaptersToTheirFrames) {
  // Frames 1 and 2 (the shortest, then the earlier of those alike) go into
  // frame 0; chapters move with their frames, the first of two that now
  // begin at one frame kept.
  text::TextReel reel = Film({3, 1, 3, 3});
  reel.cursors = {{0, 0}, {1, 0}, {2, 0}, {3, 0}};
  reel.chapters = {{1, "a"}, {2, "b"}, {3, "c"}};
  BudgetOutcome outcome;
  ASSERT_TRUE(FitReelToSize(reel, 120, "out.svg", TenAFrame, outcome).ok());
  EXPECT_EQ(Shown(reel), (std::vector<std::string>{"1:7", "4:3"}));
  ASSERT_EQ(reel.cursors.size(), 2u);
  EXPECT_EQ(reel.cursors[0].column, 0);
  EXPECT_EQ(reel.cursors[1].column, 3);
  ASSERT_EQ(reel.chapters.size(), 2u);
  EXPECT_EQ(reel.chapters[0].frame, 0);
  EXPECT_EQ(reel.chapters[0].label, "a");
  EXPECT_EQ(reel.chapters[1].frame, 1);
  EXPECT_EQ(reel.chapters[1].label, "c");
}

TEST(SizeBudget, SearchesRatherThanMeasuringOnceAFrame) {
  // 4096 frames to cut down to 100: a bisection measures a few dozen
  // times, not thousands.
  std::vector<int> durations(4096);
  for (std::size_t f = 0; f < durations.size(); ++f) {
    durations[f] = 1 + static_cast<int>(f % 7);
  }
  text::TextReel reel = Film(durations);
  int measured = 0;
  BudgetOutcome outcome;
  ASSERT_TRUE(FitReelToSize(
                  reel, 100 + 10 * 100, "out.svg",
                  [&](const text::TextReel& trial) {
                    ++measured;
                    return TenAFrame(trial);
                  },
                  outcome)
                  .ok());
  EXPECT_EQ(reel.durations.size(), 100u);
  EXPECT_LE(measured, 2 * 12 + 4);
}

TEST(SizeBudget, TheWarningSaysWhatWasMergedAndCutAndTheSizeReached) {
  BudgetOutcome outcome;
  outcome.merged = 3;
  outcome.cut = 7;
  outcome.size = 5000;
  EXPECT_EQ(BudgetWarning(outcome, 20, "the SVG", "5K", 5120),
            "to fit --max-size 5K (5120 bytes), 3 of the 20 frames, the "
            "shortest, were merged into the frames before them, and the last "
            "7 frames were cut; the SVG takes 5000 bytes");
}

}  // namespace
}  // namespace textreel
