// Faults of the frame file and of the page, made through the table of
// system calls: every failure ends its run with its reason, leaves whatever
// stood at the page's path as it was and no temporary file behind, and the
// next run in the same process goes through.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "converter/byte_io.h"
#include "converter/classic/page_writer.h"
#include "converter/conversion_run.h"
#include "converter/file_io.h"
#include "tests/fault/fault_support.h"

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

struct ChangingFileCase {
  const char* name;
  EncodingMode mode;
  std::string before;        // the frame file the survey pass reads
  std::string after_survey;  // the frame file from the encoding pass on
  std::int64_t frame_count;
  std::string position_stream;
  std::string character_stream;
  // FrameStore rows 1 and 2 after the run: the first frame as the survey
  // read it, which the page shows first and the changes are counted from.
  const char* row1;
  const char* row2;
  const char* page = nullptr;  // the golden page expected, if any
};

TEST(FrameFileFaults, AFileThatChangesBetweenPassesKeepsTheSurvey) {
  const std::string worked_example =
      ReadFileBytes(TestDataPath("worked_example.txt"));
  const std::string grown =
      "abcdef\r\nde \r\nabX\r\nd\\ \r\nab\"\r\nd\\   \r\nextra\r\n";
  const ChangingFileCase cases[] = {
      // Frame 2's second row and all of frame 3 find no line: each keeps
      // the row text last read ("abX"); frame 3 then repeats frame 2 and is
      // held on its first cell.
      {"the file shrinks to three lines", EncodingMode::kDelta, worked_example,
       "abc\r\nde \r\nabX\r\n", 3, std::string("\xA7,2,4,5,6,,0,,"),
       std::string("\xA7XabX\xA7"
                   "a\xA7\xA7"),
       "abc", "de "},
      // Frame 1 itself reads differently now. The page shows it as the
      // survey read it, and it adds nothing to the streams, which still end
      // with two separators.
      {"the file shrinks inside the only frame", EncodingMode::kDelta,
       "abc\r\nde \r\n", "abc\r\n", 1, std::string("\xA7,"),
       std::string("\xA7\xA7"), "abc", "de "},
      {"the file shrinks inside the only frame (keyframe)",
       EncodingMode::kKeyFrame, "abc\r\nde \r\n", "abc\r\n", 1,
       std::string("\xA7,"), std::string("\xA7\xA7"), "abc", "de "},
      // The rows read later are narrower than the survey's and padded to
      // the surveyed width the cell indices count on: frame 2 blanks the
      // cells they lost, frame 3 repeats frame 2 and is held.
      {"the file becomes narrower", EncodingMode::kDelta, worked_example,
       "ab\r\nd\r\nab\r\nd\r\nab\r\nd\r\n", 3, std::string("\xA7,2,5,,0,,"),
       std::string("\xA7  \xA7"
                   "a\xA7\xA7"),
       "abc", "de "},
      // No line at all: every row text is the empty text padded to the
      // width, so frame 2 blanks every cell and frame 3 is held.
      {"the file is emptied", EncodingMode::kDelta, worked_example, "", 3,
       std::string("\xA7,0,1,2,4,5,,0,,"),
       std::string("\xA7     \xA7 \xA7\xA7"), "abc", "de "},
      // Longer lines are cut to the surveyed width and lines past the
      // surveyed count are not encoded, so the page is the worked example's.
      {"the file grows wider and longer", EncodingMode::kDelta, worked_example,
       grown, 3, std::string("\xA7,2,5,,2,,"),
       std::string("\xA7X\xE4\xA7'\xA7\xA7"), "abc", "de ",
       "worked_example_delta.htm"},
      {"the file grows wider and longer (keyframe)", EncodingMode::kKeyFrame,
       worked_example, grown, 3, std::string("\xA7,2,5,,2,5,,"),
       std::string("\xA7X\xE4\xA7'\xE4\xA7\xA7"), "abc", "de ",
       "worked_example_keyframe.htm"},
  };
  for (const ChangingFileCase& c : cases) {
    SCOPED_TRACE(c.name);
    TemporaryFolder folder;
    const std::string path = folder.Path("frames.txt");
    WriteFileBytes(path, c.before);
    FaultyCalls calls;
    calls.BeforeFirstSeek([&] { WriteFileBytes(path, c.after_survey); });
    FileByteSource source(calls);
    const RunResult run =
        ConversionRun(Storage(), source, path, Lines(2, c.mode));
    ASSERT_TRUE(run.status.ok()) << run.status.Message();
    EXPECT_EQ(run.frame_width, 3);
    EXPECT_EQ(run.frame_count, c.frame_count);
    EXPECT_EQ(run.frames_kept, c.frame_count);
    EXPECT_EQ(Storage().change_list.position_stream(), c.position_stream);
    EXPECT_EQ(Storage().change_list.character_stream(), c.character_stream);
    // The rows the page shows, at the surveyed width.
    EXPECT_EQ(Storage().frame_store.row(1).view(), c.row1);
    EXPECT_EQ(Storage().frame_store.row(2).view(), c.row2);
    if (c.page != nullptr) {
      MemoryByteSink sink;
      ASSERT_TRUE(WritePageOf(sink, "page.htm", run, 2, c.mode).ok());
      EXPECT_EQ(sink.page(), ReadFileBytes(TestDataPath(c.page)));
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
