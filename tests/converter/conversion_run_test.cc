#include "converter/classic/conversion_run.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "converter/classic/change_list.h"
#include "converter/classic/page_writer.h"
#include "converter/conversion.h"
#include "converter/file_io.h"
#include "tests/converter/test_support.h"
#include "tests/support/watched_source.h"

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
  settings.mode = mode;
  return ConversionRun(SharedStorage(), source, "frames.txt", settings);
}

// The streams of a file encoded the plain way: every row of every frame
// handed to the tracker as a line never met before.
struct PlainStreams {
  std::string positions;
  std::string characters;
};

PlainStreams EncodeEveryRow(const std::vector<std::string>& lines,
                            int lines_per_frame, EncodingMode mode,
                            StreamLimits limits) {
  std::size_t width = 0;
  for (const std::string& line : lines) width = std::max(width, line.size());
  auto store = std::make_unique<FrameStore>();
  for (int k = 1; k <= lines_per_frame; ++k) {
    if (static_cast<std::size_t>(k) <= lines.size()) {
      store->row(k).Assign(lines[static_cast<std::size_t>(k - 1)]);
    }
    store->row(k).PadTo(width);
  }
  const std::size_t frames =
      lines.size() / static_cast<std::size_t>(lines_per_frame);
  auto list = std::make_unique<ChangeList>();
  auto tracker = std::make_unique<ChangeTracker>();
  list->set_limits(limits);
  tracker->Begin(*store, lines_per_frame, static_cast<int>(width), mode, *list);
  for (std::size_t f = 0; f < frames && list->TakesMoreFrames(); ++f) {
    for (int r = 1; r <= lines_per_frame; ++r) {
      const std::string& line =
          lines[f * static_cast<std::size_t>(lines_per_frame) +
                static_cast<std::size_t>(r - 1)];
      tracker->TrackRow(r, RowRead{CellRow(line), /*repeats=*/false});
    }
    tracker->EndFrame(/*duration=*/1);
  }
  tracker->End();
  return {std::string(list->position_stream()),
          std::string(list->character_stream())};
}

// The run takes a row whose line is the same as that row's line in the
// frame before without comparing its cells again, and gives it the entries
// it had then. Animations whose rows come back, change, stay and vary in
// length, in both modes and at both limits, must give the streams that
// encoding every row gives.
TEST(ConversionRun, RecordsWhatEncodingEveryRowRecords) {
  std::uint32_t state = 2024;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  for (int file_number = 0; file_number < 40; ++file_number) {
    const int lines_per_frame = 1 + static_cast<int>(next(6));
    const int frames = 1 + static_cast<int>(next(400));
    // Each row takes one of a few looks, so that lines come back.
    std::vector<std::vector<std::string>> looks(
        static_cast<std::size_t>(lines_per_frame));
    for (auto& row_looks : looks) {
      for (int look = 0; look < 3; ++look) {
        std::string text(next(30), '.');
        for (char& cell : text) cell = "ab\\\" ."[next(6)];
        row_looks.push_back(text);
      }
    }
    std::vector<std::string> lines;
    std::vector<std::uint32_t> current(
        static_cast<std::size_t>(lines_per_frame), 0);
    std::string file;
    const char* line_end = next(2) == 0 ? "\n" : "\r\n";
    for (int f = 0; f < frames; ++f) {
      for (int r = 0; r < lines_per_frame; ++r) {
        // Mostly the row stays as it was.
        if (next(4) == 0) current[static_cast<std::size_t>(r)] = next(3);
        lines.push_back(looks[static_cast<std::size_t>(r)]
                             [current[static_cast<std::size_t>(r)]]);
        file += lines.back() + line_end;
      }
    }
    for (const EncodingMode mode :
         {EncodingMode::kKeyFrame, EncodingMode::kDelta}) {
      for (const StreamLimits limits :
           {StreamLimits::kCapped, StreamLimits::kLifted}) {
        SCOPED_TRACE(::testing::Message()
                     << "file " << file_number << ", "
                     << (mode == EncodingMode::kDelta ? "delta" : "keyframe")
                     << (limits == StreamLimits::kLifted ? ", lifted" : ""));
        const PlainStreams expected =
            EncodeEveryRow(lines, lines_per_frame, mode, limits);
        // Reads of 7 bytes put the buffer's end inside the lines.
        for (const std::size_t chunk : {std::size_t{7}, std::size_t{65536}}) {
          ChunkedByteSource bytes(file, chunk);
          ConversionSettings settings;
          settings.lines_per_frame = lines_per_frame;
          settings.mode = mode;
          settings.limits = limits;
          const RunResult run =
              ConversionRun(SharedStorage(), bytes, "frames.txt", settings);
          ASSERT_TRUE(run.status.ok());
          EXPECT_EQ(SharedStorage().change_list.position_stream(),
                    expected.positions);
          EXPECT_EQ(SharedStorage().change_list.character_stream(),
                    expected.characters);
        }
      }
    }
  }
}

TEST(ConversionRun, AnEmptyFileLeavesDDDInTheFirstRow) {
  for (const std::string& file : {Bytes(""), Bytes("\x1A"
                                                   "ignored\r\n")}) {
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
  ASSERT_TRUE(
      Convert("11\n22\n33\n44\n", 4, EncodingMode::kKeyFrame).run.status.ok());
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
  const std::string file =
      testing::ReadFileBytes(testing::TestDataPath("worked_example.txt"));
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
    const RunResult run =
        ConversionRun(SharedStorage(), source, c.path, settings);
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
  EXPECT_EQ(SharedStorage().change_list.character_stream(), Bytes("\xA7"
                                                                  "a\xA7"
                                                                  "a\xA7\xA7"));
}

TEST(ConversionRun, AFileThatGrowsStaysWithinTheSurveyedWidth) {
  ChunkedByteSource source("a\nb\n", 64);
  source.ReplaceOnRewind("aaaa\nbbbb\ncccc\n");
  const RunResult run = RunOn(source, 1, EncodingMode::kDelta);
  ASSERT_TRUE(run.status.ok());
  EXPECT_EQ(run.frame_width, 1);
  EXPECT_EQ(run.frame_count, 2);
  EXPECT_EQ(SharedStorage().change_list.position_stream(), Bytes("\xA7,0,,"));
  EXPECT_EQ(Store().row(1).view(), "a");
}

}  // namespace
}  // namespace textreel

namespace textreel {
namespace {

// A long animation for the ranges: frames of `rows` lines ended by
// `line_end`, a figure moving across a picture that changes now and then,
// with frames that repeat the one before, lines past 255 bytes, and cells of
// the bytes the streams stand in for.
std::string RangesFile(int frames, int rows, std::string_view line_end,
                       bool count_lines) {
  std::string text;
  for (int f = 0; f < frames; ++f) {
    if (count_lines) {
      text += std::to_string(1 + f % 4);
      text += line_end;
    }
    // Every fifth frame repeats the one before it.
    const int shown = f % 5 == 4 ? f - 1 : f;
    for (int r = 0; r < rows; ++r) {
      std::string line(static_cast<std::size_t>(20 + (r * 7 + shown / 50) % 40),
                       '.');
      line[static_cast<std::size_t>((shown + r) % 20)] = '#';
      if ((shown / 13 + r) % 9 == 0) line += '\xA7';
      if ((shown / 17 + r) % 11 == 0) line += "\\\"\xE4";
      if (r == 1 && shown % 31 == 0) line += std::string(300, 'x');
      text += line;
      text += line_end;
    }
  }
  return text;
}

// Frames encoded in ranges at once, each range on a thread and read by a
// reader of its own, must give the page and the counts of one serial run,
// byte for byte, in both modes: with every line end, count lines, a header
// and a range of frames, lines past 255 bytes, ranges of a single frame,
// and sources that serve the bytes in small reads (where no mark of the
// survey can be used).
TEST(ConversionRun, FramesEncodedInRangesGiveTheSerialPage) {
  struct Case {
    const char* name;
    std::string file;
    ConversionSettings settings;
  };
  ConversionSettings four = testing::Lines(4);
  std::vector<Case> cases = {
      {"LF", RangesFile(2000, 4, "\n", false), four},
      {"CR LF", RangesFile(2000, 4, "\r\n", false), four},
      {"CR", RangesFile(600, 4, "\r", false), four},
      {"count lines", RangesFile(1500, 3, "\n", true),
       testing::WithCountLine(four)},
      {"a header and a range of frames", RangesFile(1500, 4, "\r\n", false),
       testing::Range(testing::Skipping(four, 3), 7, 1400)},
      {"a last frame cut short and an end byte",
       RangesFile(900, 4, "\n", false) + "tail\n\x1A" + "after\n", four},
  };
  for (const Case& c : cases) {
    for (const EncodingMode mode :
         {EncodingMode::kDelta, EncodingMode::kKeyFrame}) {
      ConversionSettings serial = c.settings;
      serial.mode = mode;
      serial.limits = StreamLimits::kLifted;
      const testing::Conversion expected = Convert(c.file, serial);
      ASSERT_TRUE(expected.run.status.ok());
      for (const auto& [jobs, least] :
           {std::pair{2, 256}, std::pair{3, 7}, std::pair{8, 1}}) {
        SCOPED_TRACE(
            ::testing::Message()
            << c.name
            << (mode == EncodingMode::kDelta ? ", delta" : ", keyframe") << ", "
            << jobs << " jobs of at least " << least);
        ConversionSettings parallel = serial;
        parallel.jobs = jobs;
        WorkSplit split;
        split.least_frames_a_range = least;
        const testing::Conversion converted = Convert(c.file, parallel, split);
        ASSERT_TRUE(converted.run.status.ok());
        EXPECT_TRUE(testing::SameBytes(expected.page, converted.page));
        EXPECT_EQ(converted.run.frames_kept, expected.run.frames_kept);
        EXPECT_EQ(converted.run.ticks_kept, expected.run.ticks_kept);
      }
      // In reads of a few bytes, through the readers' own sources.
      ConversionSettings parallel = serial;
      parallel.jobs = 5;
      WorkSplit split;
      split.least_frames_a_range = 3;
      ChunkedByteSource source(c.file, 4093);
      const RunResult run = ConversionRun(SharedStorage(), source, "frames.txt",
                                          parallel, nullptr, split);
      ASSERT_TRUE(run.status.ok());
      MemoryByteSink sink;
      const ChangeList& changes = SharedStorage().change_list;
      ASSERT_TRUE(WritePage(sink, "page.htm", Store(), run.frame_height,
                            run.frame_width, changes.position_pieces(),
                            changes.character_pieces(), "300", mode)
                      .ok());
      EXPECT_TRUE(testing::SameBytes(expected.page, sink.page())) << c.name;
    }
  }
}

// A page whose path is known only once the run is done.
class PageAfterTheRun : public PageChoice {
 public:
  std::optional<std::string_view> ChoosePage(const RunResult&) override {
    return "page.htm";
  }
};

// Frames of 50 rows of 100 columns that, against the first, change every
// cell of most rows and the same way for several frames running, so that
// rows' entries repeat those of the frame before.
std::string ManyChangesFile(int frames) {
  std::string text;
  for (int f = 0; f < frames; ++f) {
    for (int r = 0; r < 50; ++r) {
      const char cell =
          f == 0 ? '.' : static_cast<char>('a' + (f / 3 + r) % 26);
      text += std::string(100, r % 7 == 3 ? '.' : cell);
      text += '\n';
    }
  }
  return text;
}

// With the page's path known before the run, a lifted run writes its
// position stream into the page as it makes it, in waves of ranges on
// threads or from its one list on one thread, and holds none of it at the
// end; the page is byte for byte the one written after the run, also when
// the list lets its positions go after every frame or every few, in the
// middle of rows whose entries it would copy.
TEST(ConversionRun, APageWrittenAsItsRunGoesIsThePageWrittenAfterIt) {
  struct Case {
    const char* name;
    std::string file;
    int lines_per_frame;
  };
  const Case cases[] = {
      {"stand-ins, long lines, repeated frames",
       RangesFile(2000, 4, "\n", false), 4},
      {"rows that repeat their entries", ManyChangesFile(60), 50},
  };
  for (const Case& c : cases) {
    for (const EncodingMode mode :
         {EncodingMode::kDelta, EncodingMode::kKeyFrame}) {
      for (const auto& [jobs, kept] :
           {std::pair{1, 0}, std::pair{1, 30000}, std::pair{3, 0},
            std::pair{3, 1 << 22}}) {
        SCOPED_TRACE(
            ::testing::Message()
            << c.name
            << (mode == EncodingMode::kDelta ? ", delta" : ", keyframe") << ", "
            << jobs << " jobs, " << kept << " bytes held");
        ConversionSettings settings = testing::Lines(c.lines_per_frame);
        settings.mode = mode;
        settings.limits = StreamLimits::kLifted;
        settings.jobs = jobs;
        WorkSplit split;
        split.least_frames_a_range = 1;
        // Ranges of a few frames: many more than the threads.
        split.most_lines_a_range = 5 * c.lines_per_frame;
        split.most_positions_held = static_cast<std::size_t>(kept);
        MemoryByteSource source(c.file);
        MemoryByteSink after_sink;
        PageAfterTheRun after;
        const ConversionResult held =
            ConvertFrameFile(SharedStorage(), {source, after_sink},
                             "frames.txt", settings, after, split);
        ASSERT_TRUE(held.page_written);

        MemoryByteSink sink;
        FixedPageChoice before("page.htm");
        const ConversionResult streamed =
            ConvertFrameFile(SharedStorage(), {source, sink}, "frames.txt",
                             settings, before, split);
        ASSERT_TRUE(streamed.page_written);
        EXPECT_TRUE(testing::SameBytes(after_sink.page(), sink.page()));
        EXPECT_EQ(streamed.page_size, held.page_size);
        EXPECT_EQ(streamed.longest_literal, held.longest_literal);
        EXPECT_EQ(SharedStorage().change_list.position_pieces().size(), 0u);
      }
    }
  }
}

// The string literal assigned to `name` on a classic page, as the page
// spells it: from after its opening quote to the next quote, which no
// literal holds (a double quote of a frame is an apostrophe on the page).
std::string_view PageLiteral(std::string_view page, std::string_view name) {
  const std::string opening = std::string(name) + " = \"";
  const std::size_t start = page.find(opening);
  if (start == std::string_view::npos) return {};
  const std::size_t from = start + opening.size();
  return page.substr(from, page.find('"', from) - from);
}

// Frames of `rows` rows of `columns` cells, each frame but the first all
// `cell` and held for `ticks` ticks by its count line, the first blank:
// every tick of a held frame repeats its changes in keyframe mode, and
// holds it with one entry in delta mode.
std::string HeldFrames(int frames, int rows, int columns, int ticks,
                       char cell) {
  std::string text;
  for (int f = 0; f < frames; ++f) {
    text += std::to_string(f == 0 ? 1 : ticks) + "\n";
    for (int r = 0; r < rows; ++r) {
      std::string line(static_cast<std::size_t>(columns), f == 0 ? ' ' : cell);
      // The held frames differ, so that delta mode changes every cell.
      if (f > 0) line[static_cast<std::size_t>((f + r) % columns)] = '.';
      text += line + "\n";
    }
  }
  return text;
}

// Counts the bytes of the page begun, which it takes back whole.
class CountingSink : public MemoryByteSink {
 public:
  Status Write(std::string_view bytes) override {
    written += bytes.size();
    return MemoryByteSink::Write(bytes);
  }
  Status Commit() override {
    committed = true;
    return MemoryByteSink::Commit();
  }
  void Abort() override {
    aborted = true;
    MemoryByteSink::Abort();
  }

  std::uint64_t written = 0;
  bool committed = false;
  bool aborted = false;
};

// A classic page whose change stream's string is as long as a browser's
// script takes is written; one character more, and the run fails with its
// reason, writes no page and leaves what stood at the path. The longest
// string is counted as the page spells it, from the page's text: the
// position stream, or the character stream with its escapes, whichever is
// longer.
TEST(ConversionRun, APageLongerThanBrowsersPlayIsRefused) {
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"held frames", HeldFrames(6, 4, 30, 40, 'o')},
      // "<" is spelled \x3C: the character stream's string is the longer.
      {"frames of \"<\"", HeldFrames(6, 4, 30, 40, '<')},
      // 0xA7 cells make the page spell its separators as \r.
      {"frames of stand-ins", HeldFrames(6, 4, 30, 40, '\xA7')},
  };
  for (const Case& c : cases) {
    for (const EncodingMode mode :
         {EncodingMode::kDelta, EncodingMode::kKeyFrame}) {
      for (const int jobs : {1, 3}) {
        SCOPED_TRACE(
            ::testing::Message()
            << c.name
            << (mode == EncodingMode::kDelta ? ", delta" : ", keyframe") << ", "
            << jobs << " jobs");
        ConversionSettings settings = testing::WithCountLine(testing::Lines(5));
        settings.mode = mode;
        settings.limits = StreamLimits::kLifted;
        settings.jobs = jobs;
        WorkSplit split;
        split.least_frames_a_range = 1;
        split.most_lines_a_range = 10;
        MemoryByteSource source(c.file);
        MemoryByteSink whole;
        FixedPageChoice to_memory("page.htm");
        ASSERT_TRUE(ConvertFrameFile(SharedStorage(), {source, whole},
                                     "frames.txt", settings, to_memory, split)
                        .page_written);
        const std::size_t longest =
            std::max(PageLiteral(whole.page(), "Repla").size(),
                     PageLiteral(whole.page(), "Replb").size());
        ASSERT_GT(longest, 1000u);

        testing::TemporaryFolder folder;
        const std::string page_path = folder.Path("page.htm");
        const std::string old_page = "<HTML>an earlier page</HTML>\r\n";
        testing::WriteFileBytes(page_path, old_page);
        FixedPageChoice to_file(page_path);
        AtomicFileSink sink;
        split.most_stream_characters = longest;
        const ConversionResult fits =
            ConvertFrameFile(SharedStorage(), {source, sink}, "frames.txt",
                             settings, to_file, split);
        ASSERT_TRUE(fits.page_written) << fits.status.Message();
        EXPECT_TRUE(testing::SameBytes(whole.page(),
                                       testing::ReadFileBytes(page_path)));

        testing::WriteFileBytes(page_path, old_page);
        split.most_stream_characters = longest - 1;
        const ConversionResult refused =
            ConvertFrameFile(SharedStorage(), {source, sink}, "frames.txt",
                             settings, to_file, split);
        EXPECT_FALSE(refused.page_written);
        EXPECT_EQ(refused.status.Message(),
                  "cannot convert frame file \"frames.txt\": its page's "
                  "change stream passes " +
                      std::to_string(longest - 1) +
                      " characters, the longest string browsers run a script "
                      "with, so the page would not play");
        EXPECT_EQ(testing::ReadFileBytes(page_path), old_page);
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"page.htm"});
      }
    }
  }
}

// The run stops where its page passes what browsers play, rather than make
// the rest of a page it will not write: frames of 400 cells held for 500
// ticks make at least 800 bytes of positions a tick in keyframe mode, a
// page of 80 MB, of which the run writes little more than the most.
TEST(ConversionRun, ARunStopsWhereItsPagePassesWhatBrowsersPlay) {
  const std::string file = HeldFrames(200, 10, 40, 500, 'o');
  for (const int jobs : {1, 3}) {
    SCOPED_TRACE(::testing::Message() << jobs << " jobs");
    ConversionSettings settings = testing::WithCountLine(testing::Lines(11));
    settings.mode = EncodingMode::kKeyFrame;
    settings.limits = StreamLimits::kLifted;
    settings.jobs = jobs;
    WorkSplit split;
    split.least_frames_a_range = 1;
    split.most_lines_a_range = 110;
    split.most_stream_characters = std::uint64_t{2} << 20;
    // The positions go to the page as they are made.
    split.most_positions_held = std::size_t{64} << 10;
    MemoryByteSource source(file);
    CountingSink sink;
    FixedPageChoice page("page.htm");
    const ConversionResult result = ConvertFrameFile(
        SharedStorage(), {source, sink}, "frames.txt", settings, page, split);
    EXPECT_FALSE(result.page_written);
    EXPECT_FALSE(result.status.ok());
    EXPECT_FALSE(sink.committed);
    EXPECT_TRUE(sink.aborted);
    EXPECT_GT(sink.written, split.most_stream_characters);
    // Each thread's list tells what it made every ChangeList::kMeterStep.
    EXPECT_LT(sink.written,
              split.most_stream_characters + 4 * ChangeList::kMeterStep);
  }
}

// The processors this test may run on.
std::size_t Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  EXPECT_EQ(::sched_getaffinity(0, sizeof set, &set), 0);
  return static_cast<std::size_t>(CPU_COUNT(&set));
}

// More jobs than processors run on no more threads than the processors,
// each with its reader, whatever the ranges of work: more threads would
// only hold more memory.
TEST(ConversionRun, NoMoreThreadsThanProcessorsWhateverTheJobs) {
  const std::string file = RangesFile(2000, 4, "\n", false);
  for (const OutputFormat format :
       {OutputFormat::kClassic, OutputFormat::kPlayer, OutputFormat::kSvg}) {
    SCOPED_TRACE(::testing::Message() << "format " << static_cast<int>(format));
    ConversionSettings settings = testing::Lines(4, format);
    settings.limits = format == OutputFormat::kClassic ? StreamLimits::kLifted
                                                       : StreamLimits::kCapped;
    settings.jobs = 1024;
    WorkSplit split;
    // A range for every frame or two: far more ranges than processors.
    split.least_frames_a_range = 1;
    split.least_lines_a_range = 1;
    std::mutex mutex;
    std::set<std::thread::id> reading_threads;
    testing::WatchedSource source(file, [&](bool) {
      const std::lock_guard lock(mutex);
      reading_threads.insert(std::this_thread::get_id());
    });
    MemoryByteSink sink;
    FixedPageChoice page("page.htm");
    const ConversionResult result = ConvertFrameFile(
        SharedStorage(), {source, sink}, "frames.txt", settings, page, split);
    ASSERT_TRUE(result.page_written) << result.status.Message();
    EXPECT_GT(source.readers(), 0u);
    // One more reader looks at the first bytes before the run, to tell a
    // recording from a frame file.
    EXPECT_LE(source.readers(), Processors() + 1);
    EXPECT_LE(reading_threads.size(), Processors());
  }
}

// Capped runs stay on one thread: the page is the serial one, frames
// dropped at the limits included.
TEST(ConversionRun, CappedRunsIgnoreJobs) {
  ConversionSettings settings = testing::Lines(4);
  const std::string file = RangesFile(3000, 4, "\n", false);
  const testing::Conversion serial = Convert(file, settings);
  settings.jobs = 8;
  WorkSplit split;
  split.least_frames_a_range = 1;
  const testing::Conversion capped = Convert(file, settings, split);
  EXPECT_LT(serial.run.frames_kept, serial.run.frame_count);
  EXPECT_TRUE(testing::SameBytes(serial.page, capped.page));
}

}  // namespace
}  // namespace textreel
