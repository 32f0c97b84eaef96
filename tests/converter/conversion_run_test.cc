#include "converter/conversion_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "converter/file_io.h"
#include "tests/converter/test_support.h"

namespace textreel {
namespace {

using testing::Bytes;
using testing::ChunkedByteSource;
using testing::Convert;
using testing::SharedStorage;

const FrameStore& Store() { return SharedStorage().frame_store; }

RunResult RunOn(ByteSource& source, int lines_per_frame, EncodingMode mode) {
  ConversionSettings settings;
  settings.lines_per_frame = lines_per_frame;
  return ConversionRun(SharedStorage(), source, "frames.txt", settings, mode);
}

TEST(ConversionRun, AnEmptyFileLeavesDDDInTheFirstRow) {
  for (const std::string& file : {Bytes(""), Bytes("\x1A" "ignored\r\n")}) {
    const testing::Conversion conversion =
        Convert(file, 3, EncodingMode::kDelta);
    ASSERT_TRUE(conversion.run.status.ok());
    EXPECT_EQ(conversion.run.line_count, 0);
    EXPECT_EQ(conversion.run.frame_width, 0);
    EXPECT_EQ(conversion.run.frame_count, 0);
    EXPECT_EQ(Store().row(1).view(), "DDD");
    EXPECT_EQ(Store().row(2).view(), "");
  }
}

TEST(ConversionRun, RowsOfAnEarlierRunDoNotShowThrough) {
  ASSERT_TRUE(Convert("11\n22\n33\n44\n", 4, EncodingMode::kKeyFrame)
                  .run.status.ok());
  const testing::Conversion shorter =
      Convert("abc\n", 4, EncodingMode::kKeyFrame);
  EXPECT_EQ(shorter.run.frame_count, 0);
  EXPECT_EQ(Store().row(1).view(), "abc");
  for (int k = 2; k <= 4; ++k) EXPECT_EQ(Store().row(k).view(), "   ");
}

TEST(ConversionRun, LinesAfterTheLastFrameCountOnlyForTheWidth) {
  std::string file;
  for (int i = 1; i <= 60; ++i) {
    file += std::string(i <= 50 ? 10 : 40, 'x') + "\r\n";
  }
  const testing::Conversion conversion =
      Convert(file, 25, EncodingMode::kDelta);
  EXPECT_EQ(conversion.run.line_count, 60);
  EXPECT_EQ(conversion.run.frame_count, 2);
  EXPECT_EQ(conversion.run.frames_kept, 2);
  EXPECT_EQ(conversion.run.frame_width, 40);
}

TEST(ConversionRun, DeltaPutsTheFirstFrameBackIntoFrameStore) {
  for (EncodingMode mode : {EncodingMode::kDelta, EncodingMode::kKeyFrame}) {
    ASSERT_TRUE(Convert("first\none\nsecond\ntwo\nthird\nthree\n", 2, mode)
                    .run.status.ok());
    EXPECT_EQ(Store().row(1).view(), "first ");
    EXPECT_EQ(Store().row(2).view(), "one   ");
  }
}

TEST(ConversionRun, CountsPastSixteenBits) {
  std::string file;
  for (int i = 0; i < 40000; ++i) file += i % 2 ? "b\n" : "a\n";
  const testing::Conversion conversion =
      Convert(file, 1, EncodingMode::kDelta, StreamLimits::kLifted);
  EXPECT_EQ(conversion.run.line_count, 40000);
  EXPECT_EQ(conversion.run.frame_count, 40000);
  EXPECT_EQ(conversion.run.frames_kept, 40000);
  EXPECT_EQ(SharedStorage().change_list.character_stream().size(), 80000u);
}

TEST(ConversionRun, TwoRunsOverTheSameFileWriteTheSamePage) {
  const std::string file = testing::ReadFileBytes(
      testing::TestDataPath("worked_example.txt"));
  for (EncodingMode mode : {EncodingMode::kDelta, EncodingMode::kKeyFrame}) {
    const std::string first = Convert(file, 2, mode).page;
    Convert("something else\nentirely\n", 1, mode);
    EXPECT_EQ(Convert(file, 2, mode).page, first);
  }
}

struct ReadFailureCase {
  const char* name;
  EncodingMode mode;
  int failing_read;  // 0: the last read of a good run
};

TEST(ConversionRun, AReadFailureInAnyPassEndsTheRun) {
  const std::string file = Bytes("ab\r\ncd\r\nef\r\ngh\r\n");
  // Reads of 4 bytes: reads 1-5 are the survey pass (the fifth finds the
  // end), read 6 begins the encoding pass.
  const ReadFailureCase cases[] = {
      {"survey pass", EncodingMode::kKeyFrame, 2},
      {"encoding pass", EncodingMode::kKeyFrame, 6},
      {"restore pass", EncodingMode::kDelta, 0},
  };
  for (const ReadFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    int failing_read = c.failing_read;
    if (failing_read == 0) {
      ChunkedByteSource counting(file, 4);
      ASSERT_TRUE(RunOn(counting, 2, c.mode).status.ok());
      failing_read = counting.reads();
    }
    ChunkedByteSource failing(file, 4);
    failing.FailRead(failing_read);
    const RunResult run = RunOn(failing, 2, c.mode);
    ASSERT_FALSE(run.status.ok());
    EXPECT_EQ(run.status.error_number(), EIO);
    EXPECT_EQ(run.status.Message(),
              "cannot read frame file \"frames.txt\": Input/output error");
    EXPECT_FALSE(failing.open());
    EXPECT_EQ(failing.reads(), failing_read) << "no read after the failure";

    // A failure ends with its run.
    ChunkedByteSource good(file, 4);
    const RunResult next = RunOn(good, 2, c.mode);
    EXPECT_TRUE(next.status.ok());
    EXPECT_EQ(next.frame_count, 2);
  }
}

TEST(ConversionRun, AFileThatCannotBeOpenedOrIsAFolderIsReported) {
  char folder_template[] = "/tmp/textreel-run-XXXXXX";
  const std::string folder = mkdtemp(folder_template);
  struct Case {
    std::string path;
    int error_number;
  } cases[] = {{folder + "/missing.txt", ENOENT}, {folder, EISDIR}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileByteSource source;
    ConversionSettings settings;
    const RunResult run = ConversionRun(SharedStorage(), source, c.path,
                                        settings, EncodingMode::kDelta);
    ASSERT_FALSE(run.status.ok());
    EXPECT_EQ(run.status.error_number(), c.error_number);
    EXPECT_EQ(run.status.path(), c.path);
  }
  rmdir(folder.c_str());
}

TEST(ConversionRun, AFileThatShrinksKeepsTheRowTextItHeld) {
  ChunkedByteSource source("a\nb\nc\n", 64);
  source.ReplaceOnRewind("a\n");
  const RunResult run = RunOn(source, 1, EncodingMode::kDelta);
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(run.frame_count, 3);
  // Frames 2 and 3 repeat "a" and are held on their one cell.
  EXPECT_EQ(SharedStorage().change_list.position_stream(),
            Bytes("\xA7,0,,0,,"));
  EXPECT_EQ(SharedStorage().change_list.character_stream(),
            Bytes("\xA7" "a\xA7" "a\xA7\xA7"));
}

TEST(ConversionRun, AFileThatGrowsStaysWithinTheSurveyedWidth) {
  ChunkedByteSource source("a\nb\n", 64);
  source.ReplaceOnRewind("aaaa\nbbbb\ncccc\n");
  const RunResult run = RunOn(source, 1, EncodingMode::kDelta);
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(run.frame_width, 1);
  EXPECT_EQ(run.frame_count, 2);
  EXPECT_EQ(SharedStorage().change_list.position_stream(),
            Bytes("\xA7,0,,"));
  EXPECT_EQ(Store().row(1).view(), "a");
}

}  // namespace
}  // namespace textreel
