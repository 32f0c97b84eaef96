// Faults of the frame file and of the page, made through the table of
// system calls: every failure ends its run with its reason, leaves whatever
// stood at the page's path as it was and no temporary file behind, and the
// next run in the same process goes through.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "converter/byte_io.h"
#include "converter/classic/conversion_run.h"
#include "converter/classic/page_writer.h"
#include "converter/conversion.h"
#include "converter/file_io.h"
#include "tests/fault/fault_support.h"
#include "tests/support/watched_source.h"

namespace textreel {
namespace {

using testing::Call;
using testing::FaultyCalls;
using testing::ReadFileBytes;
using testing::TemporaryFolder;
using testing::TestDataPath;
using testing::WriteFileBytes;

// The converter's storage, shared by every test as by one program.
ConversionStorage& Storage() {
  static ConversionStorage* storage = new ConversionStorage;
  return *storage;
}

ConversionSettings Lines(int lines_per_frame, EncodingMode mode) {
  ConversionSettings settings;
  settings.lines_per_frame = lines_per_frame;
  settings.mode = mode;
  return settings;
}

Status WritePageOf(ByteSink& sink, const std::string& path,
                   const RunResult& run, int lines_per_frame,
                   EncodingMode mode) {
  return WritePage(sink, path, Storage().frame_store, lines_per_frame,
                   run.frame_width, Storage().change_list.position_stream(),
                   Storage().change_list.character_stream(), "300", mode);
}

// Converts `frames` in memory and returns the page.
std::string PageInMemory(const std::string& frames, int lines_per_frame,
                         EncodingMode mode) {
  MemoryByteSource source(frames);
  const RunResult run = ConversionRun(Storage(), source, "frames.txt",
                                      Lines(lines_per_frame, mode));
  EXPECT_TRUE(run.status.ok());
  MemoryByteSink sink;
  EXPECT_TRUE(WritePageOf(sink, "page.htm", run, lines_per_frame, mode).ok());
  return sink.page();
}

// An animation of several read buffers' worth, so that every pass makes
// several reads: a star that walks along 60 columns.
std::string LongAnimation() {
  std::string frames;
  for (int line = 0; line < 3000; ++line) {
    std::string row(60, '.');
    row[static_cast<std::size_t>(line * 7 % 60)] = '*';
    frames += row + "\r\n";
  }
  return frames;
}

std::string ExpectedMessage(std::string_view action, const std::string& path,
                            int error_number) {
  return std::string(action) + " \"" + path +
         "\": " + std::strerror(error_number);
}

// ---------------------------------------------------------------------------

struct ReadFaultCase {
  const char* name;
  FaultyCalls::Fault fault;
  const char* action;
};

TEST(FrameFileFaults, EndTheRunWithTheirReasonAndLeaveTheNextRunAlone) {
  TemporaryFolder folder;
  const std::string path = folder.Path("frames.txt");
  const std::string frames = LongAnimation();
  WriteFileBytes(path, frames);
  const std::string expected = PageInMemory(frames, 10, EncodingMode::kDelta);

  const ReadFaultCase cases[] = {
      {"opening the frame file fails",
       {Call::kOpen, 1, EACCES},
       "cannot open frame file"},
      {"the opened frame file cannot be examined",
       {Call::kFileStatus, 1, EIO},
       "cannot read frame file"},
      {"the first read of the survey pass fails",
       {Call::kRead, 1, EIO, /*pass=*/1},
       "cannot read frame file"},
      {"a read in the middle of the survey pass fails",
       {Call::kRead, 2, EIO, /*pass=*/1},
       "cannot read frame file"},
      {"a read in the encoding pass fails",
       {Call::kRead, 2, EIO, /*pass=*/2},
       "cannot read frame file"},
      {"the last read of the encoding pass fails",
       {Call::kRead, 3, EIO, /*pass=*/2},
       "cannot read frame file"},
      {"rewinding for the encoding pass fails",
       {Call::kSeek, 1, EIO},
       "cannot read frame file"},
      {"the file cannot be examined again at the rewind",
       {Call::kFileStatus, 2, EIO},
       "cannot read frame file"},
  };
  for (const ReadFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    FaultyCalls calls(c.fault);
    FileByteSource source(calls);
    const RunResult run =
        ConversionRun(Storage(), source, path, Lines(10, EncodingMode::kDelta));
    ASSERT_TRUE(calls.fired());
    ASSERT_FALSE(run.status.ok());
    EXPECT_EQ(run.status.error_number(), c.fault.error_number);
    EXPECT_EQ(run.status.Message(),
              ExpectedMessage(c.action, path, c.fault.error_number));
    // The run stopped at the failure and closed the file.
    EXPECT_EQ(calls.reads_after_fault(), 0);
    EXPECT_EQ(calls.open_descriptors(), 0);

    // The next run, on the same source and storage, is a normal one.
    calls.Disarm();
    const RunResult next =
        ConversionRun(Storage(), source, path, Lines(10, EncodingMode::kDelta));
    ASSERT_TRUE(next.status.ok());
    MemoryByteSink sink;
    ASSERT_TRUE(
        WritePageOf(sink, "page.htm", next, 10, EncodingMode::kDelta).ok());
    EXPECT_EQ(sink.page(), expected);
    EXPECT_EQ(calls.open_descriptors(), 0);
  }
}

// ---------------------------------------------------------------------------

// When a changing frame file changes.
enum class Change { kBetweenThePasses, kInTheEncodingPass };

struct ChangingFileCase {
  const char* name;
  EncodingMode mode;
  int lines_per_frame;
  std::string before;  // the frame file the survey pass reads
  std::string after;   // the frame file from the change on
  Change when;
  // For a file that only grew, the golden page, the one of the file as the
  // survey read it; nullptr for a file that was rewritten, whose run fails.
  const char* page;
};

// Writes `bytes` over the file at `path` in place, as an editor that keeps
// the file does, with a modification time one second after the one the
// file had, so that the rewrite shows however coarse the file system's
// clock is.
void RewriteInPlace(const std::string& path, std::string_view bytes) {
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);
  WriteFileBytes(path, bytes);
  timespec times[2] = {before.st_atim, before.st_mtim};
  times[1].tv_sec += 1;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FrameFileFaults, AFileThatChangesWhileItIsReadFailsUnlessItOnlyGrew) {
  const std::string worked_example =
      ReadFileBytes(TestDataPath("worked_example.txt"));
  std::string same_size = worked_example;
  same_size[0] = 'z';
  const std::string long_animation = LongAnimation();
  const std::string grown =
      "abcdef\r\nde \r\nabX\r\nd\\ \r\nab\"\r\nd\\   \r\nextra\r\n";
  const ChangingFileCase cases[] = {
      {"the file shrinks to three lines", EncodingMode::kDelta, 2,
       worked_example, "abc\r\nde \r\nabX\r\n", Change::kBetweenThePasses,
       nullptr},
      {"the file becomes narrower", EncodingMode::kDelta, 2, worked_example,
       "ab\r\nd\r\nab\r\nd\r\nab\r\nd\r\n", Change::kBetweenThePasses, nullptr},
      {"the file is emptied", EncodingMode::kDelta, 2, worked_example, "",
       Change::kBetweenThePasses, nullptr},
      {"the file is rewritten at the same size", EncodingMode::kDelta, 2,
       worked_example, same_size, Change::kBetweenThePasses, nullptr},
      // The encoding pass reads the file in several reads; after its first
      // one the file holds less than that pass has read.
      {"the file shrinks in the middle of the encoding pass",
       EncodingMode::kDelta, 10, long_animation, long_animation.substr(0, 1000),
       Change::kInTheEncodingPass, nullptr},
      // Lines past the surveyed count are not encoded and longer lines are
      // cut to the surveyed width, so the page is the worked example's.
      {"lines are appended", EncodingMode::kDelta, 2, worked_example,
       worked_example + "extra\r\n", Change::kBetweenThePasses,
       "worked_example_delta.htm"},
      {"the file grows wider and longer", EncodingMode::kDelta, 2,
       worked_example, grown, Change::kBetweenThePasses,
       "worked_example_delta.htm"},
      {"the file grows wider and longer (keyframe)", EncodingMode::kKeyFrame, 2,
       worked_example, grown, Change::kBetweenThePasses,
       "worked_example_keyframe.htm"},
  };
  for (const ChangingFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    const std::string path = folder.Path("frames.txt");
    WriteFileBytes(path, c.before);
    FaultyCalls calls;
    const auto change = [&] { RewriteInPlace(path, c.after); };
    if (c.when == Change::kBetweenThePasses) {
      calls.BeforeFirstSeek(change);
    } else {
      calls.BeforeRead(/*pass=*/2, /*occurrence=*/2, change);
    }
    FileByteSource source(calls);
    const RunResult run = ConversionRun(Storage(), source, path,
                                        Lines(c.lines_per_frame, c.mode));
    EXPECT_EQ(calls.open_descriptors(), 0);
    if (c.page == nullptr) {
      ASSERT_FALSE(run.status.ok());
      EXPECT_EQ(run.status.Message(),
                ExpectedMessage("cannot read frame file", path, ESTALE));
      EXPECT_EQ(source.refusal(), SourceRefusal::kChangedWhileRead);
    } else {
      ASSERT_TRUE(run.status.ok()) << run.status.Message();
      EXPECT_EQ(run.frame_count, 3);
      MemoryByteSink sink;
      ASSERT_TRUE(
          WritePageOf(sink, "page.htm", run, c.lines_per_frame, c.mode).ok());
      EXPECT_EQ(sink.page(), ReadFileBytes(TestDataPath(c.page)));
    }
  }
}

// Frames encoded in ranges on threads read the file through readers of
// their own; one that finds the file shorter than it was fails the run as
// the serial pass does.
// The page's old text, which a failed run must leave as it was.
constexpr std::string_view kOldPage =
    "<HTML>the page of an earlier run</HTML>\r\n";

// What a conversion of frames.txt into page.htm in `folder` leaves when the
// frame file changed while it was read: its reason, no new page and no
// temporary one, the old page, no descriptor open.
void ExpectRefusedAsChanged(const ConversionResult& result,
                            const FileByteSource& source,
                            const FaultyCalls& calls,
                            const TemporaryFolder& folder) {
  EXPECT_FALSE(result.page_written);
  EXPECT_EQ(result.status.Message(),
            ExpectedMessage("cannot read frame file", folder.Path("frames.txt"),
                            ESTALE));
  EXPECT_EQ(source.refusal(), SourceRefusal::kChangedWhileRead);
  EXPECT_EQ(calls.open_descriptors(), 0);
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{"frames.txt", "page.htm"}));
  EXPECT_EQ(ReadFileBytes(folder.Path("page.htm")), kOldPage);
}

// A file that shrinks just before the ranges' readers read it fails the
// run, also when the page was begun as the run went: the old page stays.
TEST(FrameFileFaults, AFileThatShrinksUnderRangesOnThreadsFails) {
  for (const EncodingMode mode :
       {EncodingMode::kDelta, EncodingMode::kKeyFrame}) {
    TemporaryFolder folder;
    const std::string path = folder.Path("frames.txt");
    const std::string page_path = folder.Path("page.htm");
    const std::string frames = LongAnimation();
    WriteFileBytes(path, frames);
    WriteFileBytes(page_path, std::string(kOldPage));
    FaultyCalls calls;
    calls.BeforeFirstReadAt(
        [&] { RewriteInPlace(path, frames.substr(0, frames.size() / 3)); });
    FileByteSource source(calls);
    AtomicFileSink sink(calls);
    ConversionSettings settings = Lines(10, mode);
    settings.limits = StreamLimits::kLifted;
    settings.jobs = 4;
    WorkSplit split;
    split.least_frames_a_range = 1;
    FixedPageChoice page(page_path);
    const ConversionResult result = ConvertFrameFile(
        Storage(), {source, sink}, path, settings, page, split);
    ASSERT_FALSE(result.run.status.ok());
    ExpectRefusedAsChanged(result, source, calls, folder);
  }
}

// A file that shrinks once it is open, as a copy made over it meanwhile
// does, or that is rewritten in place at its size while its frames are
// read, fails on every road: the classic page in both modes, the player
// page and the SVG, whether they read the file once or twice. The old page
// stays and no temporary file is left.
TEST(FrameFileFaults,
     AFileThatChangesBeforeItsLastReadingEndsFailsOnEveryRoad) {
  struct Road {
    std::string name;
    OutputFormat format;
    EncodingMode mode;
    EncodingChoice encoding;  // kUtf8 reads the character road's file once
  };
  std::vector<Road> roads = {
      {"classic delta", OutputFormat::kClassic, EncodingMode::kDelta,
       EncodingChoice::kWindows1252},
      {"classic keyframe", OutputFormat::kClassic, EncodingMode::kKeyFrame,
       EncodingChoice::kWindows1252},
  };
  for (const auto& [name, format] :
       {std::pair{"player page", OutputFormat::kPlayer},
        std::pair{"SVG", OutputFormat::kSvg}}) {
    roads.push_back({std::string(name) + ", one reading", format,
                     EncodingMode::kDelta, EncodingChoice::kUtf8});
    roads.push_back({std::string(name) + ", two readings", format,
                     EncodingMode::kDelta, EncodingChoice::kAuto});
  }
  const std::string frames = LongAnimation();
  std::string same_size = frames;
  for (std::size_t k = frames.size() / 2; k < frames.size(); k += 62) {
    same_size[k] = '#';
  }
  struct Rewrite {
    const char* name;
    std::string after;
    // Before which read of which pass (1, the first reading; 0, the last)
    // it comes.
    int pass;
    int read;
  };
  const Rewrite changes[] = {
      {"shrinks before its first read", frames.substr(0, frames.size() / 4), 1,
       1},
      {"is rewritten at its size in its last reading", same_size, 0, 2},
  };
  for (const Road& road : roads) {
    for (const Rewrite& change : changes) {
      SCOPED_TRACE(road.name + ": the file " + change.name);
      TemporaryFolder folder;
      const std::string path = folder.Path("frames.txt");
      const std::string page_path = folder.Path("page.htm");
      WriteFileBytes(path, frames);
      WriteFileBytes(page_path, std::string(kOldPage));
      ConversionSettings settings = Lines(10, road.mode);
      settings.format = road.format;
      if (road.format == OutputFormat::kClassic) {
        // Every frame read, and the page begun as the run goes.
        settings.limits = StreamLimits::kLifted;
      } else {
        settings.encoding = road.encoding;
      }
      int pass = change.pass;
      if (pass == 0) {
        // The last reading is the one after the last rewind, as a run of
        // the file left alone shows.
        FaultyCalls counted;
        FileByteSource once(counted);
        MemoryByteSink memory;
        FixedPageChoice to_memory("page.htm");
        ASSERT_TRUE(ConvertFrameFile(Storage(), {once, memory}, path, settings,
                                     to_memory)
                        .page_written);
        pass = counted.seeks() + 1;
      }
      FaultyCalls calls;
      calls.BeforeRead(pass, change.read,
                       [&] { RewriteInPlace(path, change.after); });
      FileByteSource source(calls);
      AtomicFileSink sink(calls);
      FixedPageChoice page(page_path);
      const ConversionResult result =
          ConvertFrameFile(Storage(), {source, sink}, path, settings, page);
      ExpectRefusedAsChanged(result, source, calls, folder);
    }
  }
}

// Memory that runs out on any thread, in the survey or among the frames,
// on every road, ends the run with its reason: the page begun is taken
// back, the old page stays, the frame file is closed, and the next run
// goes through.
TEST(FrameFileFaults, MemoryRunningOutOnAnyThreadEndsTheRunWithItsReason) {
  const std::string frames = LongAnimation();
  for (const OutputFormat format :
       {OutputFormat::kClassic, OutputFormat::kPlayer, OutputFormat::kSvg}) {
    // The run's own reader's first read, or a reader of a part's third.
    for (const auto& [in_readers, failing_read] :
         {std::pair{false, 1}, std::pair{true, 3}}) {
      SCOPED_TRACE(::testing::Message()
                   << "format " << static_cast<int>(format) << ", read "
                   << failing_read << (in_readers ? " of a reader" : ""));
      TemporaryFolder folder;
      const std::string page_path = folder.Path("page.htm");
      WriteFileBytes(page_path, std::string(kOldPage));
      ConversionSettings settings = Lines(10, EncodingMode::kKeyFrame);
      settings.format = format;
      settings.limits = StreamLimits::kLifted;
      settings.jobs = 4;
      WorkSplit split;
      split.least_frames_a_range = 1;
      split.least_lines_a_range = 100;
      split.least_bytes_a_part = 4096;
      // The `failing_read`-th read of the run's own reader, or of the
      // parts' readers, throws as an allocation on its thread would.
      std::atomic<int> reads = 0;
      testing::WatchedSource source(frames, [&](bool by_part_reader) {
        if (by_part_reader == in_readers && ++reads == failing_read) {
          throw std::bad_alloc();
        }
      });
      AtomicFileSink sink;
      FixedPageChoice page(page_path);
      const ConversionResult result = ConvertFrameFile(
          Storage(), {source, sink}, "frames.txt", settings, page, split);
      ASSERT_GE(reads, failing_read);
      EXPECT_FALSE(result.page_written);
      EXPECT_EQ(
          result.status.Message(),
          ExpectedMessage("cannot convert frame file", "frames.txt", ENOMEM));
      EXPECT_FALSE(source.open());
      EXPECT_EQ(folder.Entries(), std::vector<std::string>{"page.htm"});
      EXPECT_TRUE(ReadFileBytes(page_path) == kOldPage);

      MemoryByteSource again(frames);
      MemoryByteSink memory;
      FixedPageChoice next("page.htm");
      EXPECT_TRUE(ConvertFrameFile(Storage(), {again, memory}, "frames.txt",
                                   settings, next, split)
                      .page_written);
    }
  }
}

// ---------------------------------------------------------------------------
// Standard input, which is copied before the passes read it.

// A pipe that holds `bytes` (fewer than the pipe's buffer takes) and has no
// writer left, as standard input has once `cat frames.txt |` is done.
class FilledPipe {
 public:
  explicit FilledPipe(std::string_view bytes) {
    int ends[2];
    EXPECT_EQ(::pipe(ends), 0);
    EXPECT_EQ(::write(ends[1], bytes.data(), bytes.size()),
              static_cast<ssize_t>(bytes.size()));
    ::close(ends[1]);
    read_end_ = ends[0];
  }
  ~FilledPipe() { ::close(read_end_); }
  FilledPipe(const FilledPipe&) = delete;
  FilledPipe& operator=(const FilledPipe&) = delete;

  int read_end() const { return read_end_; }

 private:
  int read_end_ = -1;
};

TEST(StandardInputFaults, EndTheRunWithTheirReasonAndLeaveNoCopyOpen) {
  const std::string frames = ReadFileBytes(TestDataPath("worked_example.txt"));
  const ReadFaultCase cases[] = {
      {"the copy cannot be made",
       {Call::kMakeAnonymousFile, 1, EMFILE},
       "cannot read frame file"},
      {"reading standard input fails",
       {Call::kRead, 1, EIO},
       "cannot read frame file"},
      {"writing the copy fails",
       {Call::kWrite, 1, ENOSPC},
       "cannot read frame file"},
      {"rewinding the copy fails",
       {Call::kSeek, 1, EIO},
       "cannot read frame file"},
  };
  for (const ReadFaultCase& c : cases) {
    SCOPED_TRACE(c.name);
    FilledPipe input(frames);
    FaultyCalls calls(c.fault);
    FileByteSource source(calls);
    source.ReadDescriptor(input.read_end());
    const RunResult run = ConversionRun(Storage(), source, "standard input",
                                        Lines(2, EncodingMode::kDelta));
    ASSERT_TRUE(calls.fired());
    ASSERT_FALSE(run.status.ok());
    EXPECT_EQ(run.status.Message(), ExpectedMessage(c.action, "standard input",
                                                    c.fault.error_number));
    EXPECT_EQ(source.refusal(), SourceRefusal::kNone);
    EXPECT_EQ(calls.open_descriptors(), 0);
  }
}

TEST(StandardInput, IsReadToItsEndWithinTheInputLimit) {
  const std::string frames = ReadFileBytes(TestDataPath("worked_example.txt"));
  struct Case {
    const char* name;
    std::uint64_t limit;
    bool converts;
  };
  const Case cases[] = {
      {"the default limit", kDefaultInputLimit, true},
      {"a limit of exactly the input's size", frames.size(), true},
      {"a limit one byte short of it", frames.size() - 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FilledPipe input(frames);
    FaultyCalls calls;
    FileByteSource source(calls);
    source.ReadDescriptor(input.read_end());
    source.set_input_limit(c.limit);
    const RunResult run = ConversionRun(Storage(), source, "standard input",
                                        Lines(2, EncodingMode::kDelta));
    EXPECT_EQ(calls.open_descriptors(), 0);
    if (c.converts) {
      ASSERT_TRUE(run.status.ok()) << run.status.Message();
      MemoryByteSink sink;
      ASSERT_TRUE(
          WritePageOf(sink, "page.htm", run, 2, EncodingMode::kDelta).ok());
      EXPECT_EQ(sink.page(),
                ReadFileBytes(TestDataPath("worked_example_delta.htm")));
    } else {
      ASSERT_FALSE(run.status.ok());
      EXPECT_EQ(run.status.Message(), ExpectedMessage("cannot read frame file",
                                                      "standard input", EFBIG));
      EXPECT_EQ(source.refusal(), SourceRefusal::kPastInputLimit);
    }
  }
}

// ---------------------------------------------------------------------------

struct WriteFaultCase {
  const char* name;
  FaultyCalls::Fault fault;
  const char* action;
};

TEST(PageFaults, LeaveThePathAsItWasAndNoTemporaryFile) {
  const std::string frames = ReadFileBytes(TestDataPath("worked_example.txt"));
  const std::string expected =
      ReadFileBytes(TestDataPath("worked_example_delta.htm"));
  const std::string old_page = "<HTML>the page of an earlier run</HTML>\r\n";
  const WriteFaultCase cases[] = {
      {"creating the temporary page file fails",
       {Call::kMakeTemporary, 1, EACCES},
       "cannot create page"},
      {"giving the temporary file the page's mode fails",
       {Call::kChangeMode, 1, EPERM},
       "cannot create page"},
      {"a write fails half-way, the disk full",
       {Call::kWrite, 2, ENOSPC, 1, /*half_writes=*/true},
       "cannot write page"},
      {"a write fails at once", {Call::kWrite, 1, EIO}, "cannot write page"},
      {"fsync fails", {Call::kSync, 1, EIO}, "cannot write page"},
      {"closing the temporary file fails",
       {Call::kClose, 1, EDQUOT},
       "cannot write page"},
      {"the rename fails", {Call::kRename, 1, EXDEV}, "cannot replace page"},
  };
  for (const WriteFaultCase& c : cases) {
    for (const bool page_existed : {true, false}) {
      SCOPED_TRACE(
          ::testing::Message()
          << c.name
          << (page_existed ? ", over an old page" : ", where no page was"));
      TemporaryFolder folder;
      const std::string path = folder.Path("page.htm");
      if (page_existed) {
        WriteFileBytes(path, old_page);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
      }
      MemoryByteSource source(frames);
      const RunResult run = ConversionRun(Storage(), source, "frames.txt",
                                          Lines(2, EncodingMode::kDelta));
      ASSERT_TRUE(run.status.ok());

      FaultyCalls calls(c.fault);
      AtomicFileSink sink(calls);
      const Status status =
          WritePageOf(sink, path, run, 2, EncodingMode::kDelta);
      ASSERT_TRUE(calls.fired());
      ASSERT_FALSE(status.ok());
      EXPECT_EQ(status.error_number(), c.fault.error_number);
      EXPECT_EQ(status.Message(),
                ExpectedMessage(c.action, path, c.fault.error_number));
      EXPECT_EQ(calls.open_descriptors(), 0);
      if (page_existed) {
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{"page.htm"});
        EXPECT_EQ(ReadFileBytes(path), old_page);
        EXPECT_EQ(testing::FileMode(path), 0640u);
      } else {
        EXPECT_EQ(folder.Entries(), std::vector<std::string>{});
      }

      // The next page, through the same sink, is written in full.
      calls.Disarm();
      ASSERT_TRUE(WritePageOf(sink, path, run, 2, EncodingMode::kDelta).ok());
      EXPECT_EQ(ReadFileBytes(path), expected);
      EXPECT_EQ(folder.Entries(), std::vector<std::string>{"page.htm"});
      if (page_existed) {
        EXPECT_EQ(testing::FileMode(path), 0640u);
      }
      EXPECT_EQ(calls.open_descriptors(), 0);
    }
  }
}

// The head start a large page's bytes get on their way to the disk is
// only that: where it fails, the page is still synced whole and in place.
TEST(PageFaults, AFailedHeadStartForTheSyncChangesNothing) {
  TemporaryFolder folder;
  const std::string path = folder.Path("page.htm");
  // Past a few head starts' worth of bytes.
  std::string page;
  for (int k = 0; page.size() < (std::size_t{9} << 20); ++k) {
    page += "line " + std::to_string(k) + "\r\n";
  }
  for (const int occurrence : {1, 2}) {
    SCOPED_TRACE(::testing::Message() << "head start " << occurrence);
    FaultyCalls calls({Call::kStartWriteback, occurrence, EIO});
    AtomicFileSink sink(calls);
    ASSERT_TRUE(sink.Begin(path).ok());
    for (std::size_t at = 0; at < page.size(); at += 100000) {
      ASSERT_TRUE(sink.Write(std::string_view(page).substr(at, 100000)).ok());
    }
    ASSERT_TRUE(sink.Commit().ok());
    EXPECT_TRUE(calls.fired());
    EXPECT_EQ(ReadFileBytes(path), page);
    EXPECT_EQ(folder.Entries(), std::vector<std::string>{"page.htm"});
    EXPECT_EQ(calls.open_descriptors(), 0);
  }
}

// A page written as its run goes that cannot be written fails with the
// write's reason, the old page kept, whether the write fails while the
// run makes the position stream or after it.
TEST(PageFaults, APageWrittenAsItsRunGoesFailsWithTheWritesReason) {
  // Every cell changes from frame to frame: a position stream of about a
  // megabyte, written out many times while the run goes.
  std::string frames;
  for (int line = 0; line < 3000; ++line) {
    frames += std::string(60, static_cast<char>('a' + line / 10 % 26)) + "\n";
  }
  const WriteFaultCase cases[] = {
      {"the first write fails", {Call::kWrite, 1, EIO}, "cannot write page"},
      {"a later write fails half-way, the disk full",
       {Call::kWrite, 5, ENOSPC, 1, /*half_writes=*/true},
       "cannot write page"},
      {"fsync fails", {Call::kSync, 1, EIO}, "cannot write page"},
  };
  for (const WriteFaultCase& c : cases) {
    for (const int jobs : {1, 4}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", " << jobs << " jobs");
      TemporaryFolder folder;
      const std::string page_path = folder.Path("page.htm");
      WriteFileBytes(page_path, std::string(kOldPage));
      MemoryByteSource source(frames);
      FaultyCalls calls(c.fault);
      AtomicFileSink sink(calls);
      ConversionSettings settings = Lines(10, EncodingMode::kDelta);
      settings.limits = StreamLimits::kLifted;
      settings.jobs = jobs;
      WorkSplit split;
      split.least_frames_a_range = 1;
      split.most_lines_a_range = 100;
      split.most_positions_held = 1000;
      FixedPageChoice page(page_path);
      const ConversionResult result = ConvertFrameFile(
          Storage(), {source, sink}, "frames.txt", settings, page, split);
      ASSERT_TRUE(result.run.status.ok());
      ASSERT_TRUE(calls.fired());
      EXPECT_FALSE(result.page_written);
      EXPECT_EQ(result.status.Message(),
                ExpectedMessage(c.action, page_path, c.fault.error_number));
      EXPECT_EQ(calls.open_descriptors(), 0);
      EXPECT_EQ(folder.Entries(), std::vector<std::string>{"page.htm"});
      EXPECT_EQ(ReadFileBytes(page_path), kOldPage);
    }
  }
}

// ---------------------------------------------------------------------------
// Real files, with the real system calls.

// Every name below `folder` with what it is: a file's bytes, a link's text,
// or a folder mark, so that "nothing changed" is one comparison.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> snapshot;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = entry.path().string().substr(folder.size());
    if (entry.is_symlink()) {
      snapshot[name] =
          "link to " + std::filesystem::read_symlink(entry).string();
    } else if (entry.is_directory()) {
      snapshot[name] = "folder";
    } else {
      snapshot[name] = ReadFileBytes(entry.path().string());
    }
  }
  return snapshot;
}

struct RealFileFailure {
  const char* name;
  const char* frame_file;  // in the folder, or an absolute path
  const char* page;
  int error_number;
  const char* action;
};

// Only a page written through a temporary file is taken back whole by
// Abort once bytes of it are written, so only such a page may be begun
// while its run reads (a device, a FIFO or a descriptor would get part of
// a page from a run that then fails).
TEST(RealFiles, OnlyAPageReplacedThroughATemporaryFileIsTakenBack) {
  TemporaryFolder folder;
  WriteFileBytes(folder.Path("old.htm"), "old");
  std::filesystem::create_symlink(folder.Path("old.htm"), folder.Path("link"));
  ASSERT_EQ(::mkfifo(folder.Path("fifo").c_str(), 0600), 0);
  const struct {
    std::string path;
    bool taken_back;
  } cases[] = {
      {folder.Path("old.htm"), true}, {folder.Path("new.htm"), true},
      {folder.Path("link"), true},    {folder.Path("fifo"), false},
      {"/dev/null", false},           {"/dev/stdout", false},
      {"/proc/self/fd/2", false},
  };
  AtomicFileSink sink;
  for (const auto& c : cases) {
    EXPECT_EQ(sink.TakesBack(c.path), c.taken_back) << c.path;
  }
  DescriptorSink output(STDOUT_FILENO);
  EXPECT_FALSE(output.TakesBack("standard output"));
  MemoryByteSink memory;
  EXPECT_TRUE(memory.TakesBack("page.htm"));
}

TEST(RealFiles, AFolderOrADeviceInTheWayFailsWithItsReason) {
  TemporaryFolder folder;
  WriteFileBytes(folder.Path("frames.txt"),
                 ReadFileBytes(TestDataPath("worked_example.txt")));
  std::filesystem::create_directory(folder.Path("a folder"));
  WriteFileBytes(folder.Path("a folder/inside.htm"), "inside");
  const std::string expected =
      ReadFileBytes(TestDataPath("worked_example_delta.htm"));

  std::vector<RealFileFailure> cases = {
      {"a folder given as the frame file", "a folder", "page.htm", EISDIR,
       "cannot read frame file"},
      {"a folder given as the page", "frames.txt", "a folder", EISDIR,
       "cannot create page"},
      {"a folder on the page's path that does not exist", "frames.txt",
       "missing/page.htm", ENOENT, "cannot create page"},
  };
  if (::access("/dev/full", W_OK) == 0) {
    // A device is written in place, so the full disk shows at the write.
    cases.push_back({"/dev/full as the page", "frames.txt", "/dev/full", ENOSPC,
                     "cannot write page"});
  }
  const auto in_folder = [&](const char* name) {
    return name[0] == '/' ? std::string(name) : folder.Path(name);
  };
  for (const RealFileFailure& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = Snapshot(folder.path());
    const std::string frame_path = in_folder(c.frame_file);
    const std::string page_path = in_folder(c.page);
    FileByteSource source;
    const RunResult run = ConversionRun(Storage(), source, frame_path,
                                        Lines(2, EncodingMode::kDelta));
    Status status = run.status;
    if (status.ok()) {
      AtomicFileSink sink;
      status = WritePageOf(sink, page_path, run, 2, EncodingMode::kDelta);
    }
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(
        status.Message(),
        ExpectedMessage(c.action, run.status.ok() ? page_path : frame_path,
                        c.error_number));
    EXPECT_EQ(Snapshot(folder.path()), before);

    // Then a run with a readable frame file and a writable page.
    const RunResult next =
        ConversionRun(Storage(), source, folder.Path("frames.txt"),
                      Lines(2, EncodingMode::kDelta));
    ASSERT_TRUE(next.status.ok());
    AtomicFileSink sink;
    ASSERT_TRUE(WritePageOf(sink, folder.Path("next.htm"), next, 2,
                            EncodingMode::kDelta)
                    .ok());
    EXPECT_EQ(ReadFileBytes(folder.Path("next.htm")), expected);
    std::filesystem::remove(folder.Path("next.htm"));
  }
}

// Converts the worked example from `frame_path` to `page_path` with the
// real system calls.
Status ConvertFile(const std::string& frame_path,
                   const std::string& page_path) {
  FileByteSource source;
  const RunResult run = ConversionRun(Storage(), source, frame_path,
                                      Lines(2, EncodingMode::kDelta));
  if (!run.status.ok()) return run.status;
  AtomicFileSink sink;
  return WritePageOf(sink, page_path, run, 2, EncodingMode::kDelta);
}

TEST(RealFiles, ALinkedPageIsReplacedThroughTheLinkWhichStays) {
  TemporaryFolder folder;
  const std::string frames = folder.Path("frames.txt");
  WriteFileBytes(frames, ReadFileBytes(TestDataPath("worked_example.txt")));
  std::filesystem::create_directory(folder.Path("pages"));
  WriteFileBytes(folder.Path("pages/real.htm"), "old page");
  ASSERT_EQ(::chmod(folder.Path("pages/real.htm").c_str(), 0604), 0);
  // A link to a link to the page, one relative and one absolute.
  std::filesystem::create_symlink(folder.Path("pages/real.htm"),
                                  folder.Path("pages/absolute.htm"));
  std::filesystem::create_symlink("pages/absolute.htm",
                                  folder.Path("link.htm"));

  ASSERT_TRUE(ConvertFile(frames, folder.Path("link.htm")).ok());
  EXPECT_EQ(std::filesystem::read_symlink(folder.Path("link.htm")),
            "pages/absolute.htm");
  EXPECT_EQ(std::filesystem::read_symlink(folder.Path("pages/absolute.htm")),
            folder.Path("pages/real.htm"));
  EXPECT_EQ(ReadFileBytes(folder.Path("pages/real.htm")),
            ReadFileBytes(TestDataPath("worked_example_delta.htm")));
  EXPECT_EQ(testing::FileMode(folder.Path("pages/real.htm")), 0604u);
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{"frames.txt", "link.htm", "pages"}));
  EXPECT_EQ(folder.Entries("pages"),
            (std::vector<std::string>{"absolute.htm", "real.htm"}));
}

TEST(RealFiles, AReplacedPageKeepsItsPermissionBits) {
  TemporaryFolder folder;
  const std::string frames = folder.Path("frames.txt");
  WriteFileBytes(frames, ReadFileBytes(TestDataPath("worked_example.txt")));
  for (const mode_t mode : {0600u, 0640u, 0444u, 0755u}) {
    SCOPED_TRACE(mode);
    const std::string page = folder.Path("page.htm");
    WriteFileBytes(page, "old page");
    ASSERT_EQ(::chmod(page.c_str(), mode), 0);
    ASSERT_TRUE(ConvertFile(frames, page).ok());
    EXPECT_EQ(testing::FileMode(page), mode);
    EXPECT_EQ(ReadFileBytes(page),
              ReadFileBytes(TestDataPath("worked_example_delta.htm")));
    ASSERT_EQ(::chmod(page.c_str(), 0600), 0);
  }
  // A new page gets the mode a new file gets under the umask.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ASSERT_TRUE(ConvertFile(frames, folder.Path("new.htm")).ok());
  EXPECT_EQ(testing::FileMode(folder.Path("new.htm")), 0666u & ~mask);
}

// A page begun ahead of its run is created then, and the Begin that
// follows at the same path goes on with that temporary file: here a second
// one could not be made. Abort, as after a failed run, or a Begin at
// another path removes it, and a path that cannot take a page fails ahead.
TEST(RealFiles, APageBegunAheadIsTheOneWrittenOrNone) {
  TemporaryFolder folder;
  const std::string frames = ReadFileBytes(TestDataPath("worked_example.txt"));
  const std::string expected =
      ReadFileBytes(TestDataPath("worked_example_delta.htm"));
  MemoryByteSource source(frames);
  const RunResult run = ConversionRun(Storage(), source, "frames.txt",
                                      Lines(2, EncodingMode::kDelta));
  ASSERT_TRUE(run.status.ok());
  const std::string path = folder.Path("page.htm");
  WriteFileBytes(path, "old page");

  FaultyCalls calls({Call::kMakeTemporary, 2, EACCES});
  AtomicFileSink sink(calls);
  ASSERT_TRUE(sink.BeginAhead(path).ok());
  EXPECT_EQ(folder.Entries().size(), 2u);
  EXPECT_EQ(ReadFileBytes(path), "old page");
  EXPECT_TRUE(sink.TakesBack(path));
  ASSERT_TRUE(WritePageOf(sink, path, run, 2, EncodingMode::kDelta).ok());
  EXPECT_FALSE(calls.fired());
  EXPECT_EQ(ReadFileBytes(path), expected);
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"page.htm"});

  WriteFileBytes(path, "old page");
  AtomicFileSink aborted;
  ASSERT_TRUE(aborted.BeginAhead(path).ok());
  aborted.Abort();
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"page.htm"});
  EXPECT_EQ(ReadFileBytes(path), "old page");

  AtomicFileSink elsewhere;
  ASSERT_TRUE(elsewhere.BeginAhead(path).ok());
  ASSERT_TRUE(WritePageOf(elsewhere, folder.Path("other.htm"), run, 2,
                          EncodingMode::kDelta)
                  .ok());
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{"other.htm", "page.htm"}));
  EXPECT_EQ(ReadFileBytes(path), "old page");

  std::filesystem::create_directory(folder.Path("a folder"));
  AtomicFileSink refused;
  const Status status = refused.BeginAhead(folder.Path("a folder"));
  EXPECT_EQ(status.Message(), ExpectedMessage("cannot create page",
                                              folder.Path("a folder"), EISDIR));
  EXPECT_EQ(folder.Entries(),
            (std::vector<std::string>{"a folder", "other.htm", "page.htm"}));
}

// Only the path itself and links that lead to the same file are the same
// file; a copy of its bytes, or a path where no file is, is not.
TEST(RealFiles, SameFileFollowsLinksToTheDeviceAndInode) {
  TemporaryFolder folder;
  const std::string frames = folder.Path("frames.txt");
  WriteFileBytes(frames, "ab\n");
  WriteFileBytes(folder.Path("copy.txt"), "ab\n");
  std::filesystem::create_symlink("frames.txt", folder.Path("soft"));
  std::filesystem::create_hard_link(frames, folder.Path("hard"));
  std::filesystem::create_symlink("missing", folder.Path("dangling"));
  const struct {
    std::string path;
    bool same;
  } cases[] = {
      {frames, true},
      {folder.path() + "/./frames.txt", true},
      {folder.Path("soft"), true},
      {folder.Path("hard"), true},
      {folder.Path("copy.txt"), false},
      {folder.Path("dangling"), false},
      {folder.Path("missing"), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SameFile(frames, c.path), c.same) << c.path;
    EXPECT_EQ(SameFile(c.path, frames), c.same) << c.path;
  }
}

TEST(RealFiles, ThePageMayBeGivenTheFrameFilesOwnPath) {
  TemporaryFolder folder;
  const std::string frames = folder.Path("frames.txt");
  WriteFileBytes(frames, ReadFileBytes(TestDataPath("worked_example.txt")));
  ASSERT_TRUE(ConvertFile(frames, frames).ok());
  EXPECT_EQ(ReadFileBytes(frames),
            ReadFileBytes(TestDataPath("worked_example_delta.htm")));
  EXPECT_EQ(folder.Entries(), std::vector<std::string>{"frames.txt"});
}

}  // namespace
}  // namespace textreel
