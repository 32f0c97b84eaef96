#include "converter/classic/page_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "converter/conversion.h"
#include "converter/file_io.h"
#include "tests/converter/test_support.h"

namespace textreel {
namespace {

using testing::Bytes;
using testing::Convert;
using testing::PageLines;
using testing::ReadFileBytes;
using testing::SameBytes;
using testing::TestDataPath;

TEST(WritePage, WritesTheWorkedExampleByteForByte) {
  const std::string frames = ReadFileBytes(TestDataPath("worked_example.txt"));
  EXPECT_TRUE(SameBytes(ReadFileBytes(TestDataPath("worked_example_delta.htm")),
                        Convert(frames, 2, EncodingMode::kDelta).page));
  EXPECT_TRUE(
      SameBytes(ReadFileBytes(TestDataPath("worked_example_keyframe.htm")),
                Convert(frames, 2, EncodingMode::kKeyFrame).page));
}

struct ShapeCase {
  const char* name;
  std::string frame_file;
  int lines_per_frame;
  EncodingMode mode;
  std::size_t line_count;
  std::size_t delay_line;     // 1-based
  std::size_t textarea_line;  // 1-based
  std::string textarea;
};

TEST(WritePage, PutsEveryLineInItsPlace) {
  std::string fifty;
  for (int k = 0; k < 50; ++k) fifty += std::string(100, 'z') + "\r\n";
  const std::string textarea_prefix = "  <TEXTAREA NAME=t ROWS= ";
  const ShapeCase cases[] = {
      {"default settings, each frame against the one before", "hello\n", 25,
       EncodingMode::kDelta, 54, 37, 50,
       textarea_prefix + "27 COLS=7></TEXTAREA><BR>"},
      {"default settings, each frame against the first", "hello\n", 25,
       EncodingMode::kKeyFrame, 54, 36, 50,
       textarea_prefix + "27 COLS=7></TEXTAREA><BR>"},
      {"one line per frame", "a\n", 1, EncodingMode::kDelta, 30, 13, 26,
       textarea_prefix + "3 COLS=3></TEXTAREA><BR>"},
      {"fifty lines of a hundred", fifty, 50, EncodingMode::kDelta, 79, 62, 75,
       textarea_prefix + "52 COLS=102></TEXTAREA><BR>"},
  };
  for (const ShapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string page =
        Convert(c.frame_file, c.lines_per_frame, c.mode).page;
    ASSERT_EQ(page.substr(page.size() - 2), "\r\n");
    const std::vector<std::string> lines = PageLines(page);
    ASSERT_EQ(lines.size(), c.line_count);
    EXPECT_EQ(lines[c.delay_line - 1], "var delay=300;");
    EXPECT_EQ(lines[c.textarea_line - 1], c.textarea);
    const std::size_t reset_line = c.mode == EncodingMode::kDelta
                                       ? 6 + c.lines_per_frame
                                       : 13 + c.lines_per_frame;
    EXPECT_EQ(lines[reset_line - 1], " zeile = Name.split(\"\");");
  }
}

TEST(WritePage, EmptyRowsAndAnEmptyFile) {
  std::vector<std::string> lines =
      PageLines(Convert("\n\n\n", 3, EncodingMode::kDelta).page);
  EXPECT_EQ(lines[5], Bytes("\"\\n\"+"));
  EXPECT_EQ(lines[6], Bytes("\"\\n\"+"));
  EXPECT_EQ(lines[7], Bytes("\"\";"));
  EXPECT_EQ(lines[27], "  <TEXTAREA NAME=t ROWS= 5 COLS=2></TEXTAREA><BR>");

  lines = PageLines(Convert("", 2, EncodingMode::kKeyFrame).page);
  EXPECT_EQ(lines[5], "\"DDD\\n\"+");
  EXPECT_EQ(lines[6], "\"\";");
  EXPECT_EQ(lines[26], "  <TEXTAREA NAME=t ROWS= 4 COLS=2></TEXTAREA><BR>");
}

TEST(WritePage, PagesOfTheTwoModesDifferOnlyInResetLineAndStreams) {
  const std::string frames = ReadFileBytes(TestDataPath("worked_example.txt"));
  std::vector<std::string> delta =
      PageLines(Convert(frames, 2, EncodingMode::kDelta).page);
  std::vector<std::string> keyframe =
      PageLines(Convert(frames, 2, EncodingMode::kKeyFrame).page);
  // Move the reset line back and drop the two stream lines of each.
  keyframe.insert(keyframe.begin() + 7, keyframe[14]);
  keyframe.erase(keyframe.begin() + 15);
  for (auto* lines : {&delta, &keyframe}) {
    lines->erase(lines->begin() + 8, lines->begin() + 10);
  }
  EXPECT_EQ(delta, keyframe);
}

struct EscapeCase {
  const char* name;
  std::string row;
  std::string text;
};

TEST(EscapeNameRow, KeepsEveryByteOneCharacterOfTheString) {
  const EscapeCase cases[] = {
      {"backslash doubled, double quote as apostrophe", Bytes("a\\\"b"),
       Bytes("a\\\\'b")},
      {"a tag opener cannot end the script", "</script>", "\\x3C/script>"},
      {"NUL as an escape", Bytes("a\0b"), Bytes("a\\x00b")},
      {"everything else as it is", Bytes("\t&\xA7\xE4\x7F\xFF "),
       Bytes("\t&\xA7\xE4\x7F\xFF ")},
      {"an empty row", "", ""},
      {"a full row of escapes fits", std::string(255, '<'),
       [] {
         std::string s;
         for (int i = 0; i < 255; ++i) s += "\\x3C";
         return s;
       }()},
  };
  for (const EscapeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EscapedRow text;
    EscapeNameRow(c.row, text);
    EXPECT_EQ(text.view(), c.text);
  }
}

TEST(WritePage, FrameBytesThatCouldBreakTheScriptAreEscaped) {
  // "<" and NUL as first-frame cells and as changed cells.
  const std::string page =
      Convert(Bytes("<!--\0\n<scr\0\n"), 1, EncodingMode::kDelta).page;
  const std::vector<std::string> lines = PageLines(page);
  EXPECT_EQ(lines[5], Bytes("\"\\x3C!--\\x00\";"));
  EXPECT_EQ(lines[7], Bytes("Repla = \"\xA7,1,2,3,,\""));
  EXPECT_EQ(lines[8], Bytes("Replb = \"\xA7scr\xA7\xA7\""));
  // A changed cell that becomes "<" or NUL.
  const std::vector<std::string> changed =
      PageLines(Convert(Bytes("ab\n<\0\n"), 1, EncodingMode::kKeyFrame).page);
  EXPECT_EQ(changed[7], Bytes("Replb = \"\xA7\\x3C\\x00\xA7\xA7\""));
  EXPECT_EQ(page.find("</script>"), page.rfind("</script>"));
}

struct DelayCase {
  const char* text;
  const char* page_text;
};

TEST(WritePage, WritesTheDelayAsTheScriptReadsIt) {
  const DelayCase cases[] = {
      {"300", "300"},  {" 300", " 300"}, {"+300", "+300"},   {"$12C", "300"},
      {"0300", "300"}, {"+$1f", "31"},   {"10000", "10000"}, {"  007", "7"},
  };
  for (const DelayCase& c : cases) {
    SCOPED_TRACE(c.text);
    const std::vector<std::string> lines = PageLines(
        Convert("a\n", 1, EncodingMode::kDelta, StreamLimits::kCapped, c.text)
            .page);
    EXPECT_EQ(lines[12], std::string("var delay=") + c.page_text + ";");
  }
}

// Real files in a fresh folder, one per test.
class PageFileTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return folder_.Path(name); }
  std::vector<std::string> Entries() const { return folder_.Entries(); }
  Status Write(const std::string& path) {
    const std::string frames =
        ReadFileBytes(TestDataPath("worked_example.txt"));
    Convert(frames, 2, EncodingMode::kDelta);
    const ConversionStorage& storage = testing::SharedStorage();
    AtomicFileSink sink;
    return WritePage(sink, path, storage.frame_store, 2, 3,
                     storage.change_list.position_stream(),
                     storage.change_list.character_stream(), "300",
                     EncodingMode::kDelta);
  }
  std::string Expected() const {
    return ReadFileBytes(TestDataPath("worked_example_delta.htm"));
  }

  testing::TemporaryFolder folder_;
};

TEST_F(PageFileTest, ReplacesAnExistingPageAndKeepsItsMode) {
  testing::WriteFileBytes(Path("page.htm"), "old page");
  ASSERT_EQ(chmod(Path("page.htm").c_str(), 0640), 0);
  ASSERT_TRUE(Write(Path("page.htm")).ok());
  EXPECT_TRUE(SameBytes(Expected(), ReadFileBytes(Path("page.htm"))));
  struct stat status {};
  ASSERT_EQ(stat(Path("page.htm").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(Entries(), std::vector<std::string>{"page.htm"});
}

TEST_F(PageFileTest, ASymbolicLinkKeepsPointingAtTheNewPage) {
  std::filesystem::create_directory(Path("pages"));
  testing::WriteFileBytes(Path("pages/real.htm"), "old page");
  std::filesystem::create_symlink("pages/real.htm", Path("link.htm"));
  ASSERT_TRUE(Write(Path("link.htm")).ok());
  EXPECT_TRUE(std::filesystem::is_symlink(Path("link.htm")));
  EXPECT_TRUE(SameBytes(Expected(), ReadFileBytes(Path("pages/real.htm"))));
}

TEST_F(PageFileTest, ThePageMayReplaceItsOwnFrameFile) {
  const std::string path = Path("frames.txt");
  testing::WriteFileBytes(path,
                          ReadFileBytes(TestDataPath("worked_example.txt")));
  FileByteSource source;
  ConversionSettings settings;
  settings.lines_per_frame = 2;
  ConversionStorage& storage = testing::SharedStorage();
  const RunResult run = ConversionRun(storage, source, path, settings);
  ASSERT_TRUE(run.status.ok());
  AtomicFileSink sink;
  ASSERT_TRUE(WritePage(sink, path, storage.frame_store, 2, run.frame_width,
                        storage.change_list.position_stream(),
                        storage.change_list.character_stream(), "300",
                        EncodingMode::kDelta)
                  .ok());
  EXPECT_TRUE(SameBytes(Expected(), ReadFileBytes(path)));
}

struct UnwritableCase {
  const char* name;
  std::string page;  // relative to the folder
  int error_number;
};

TEST_F(PageFileTest, AFailedWriteLeavesThePathAsItWasAndIsReported) {
  std::filesystem::create_directory(Path("folder"));
  testing::WriteFileBytes(Path("keep.htm"), "kept");
  const UnwritableCase cases[] = {
      {"a folder on the path that does not exist", "missing/page.htm", ENOENT},
      {"a folder given as the page", "folder", EISDIR},
  };
  for (const UnwritableCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Status status = Write(Path(c.page));
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error_number(), c.error_number);
    EXPECT_EQ(status.path(), Path(c.page));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"folder", "keep.htm"}));
    EXPECT_EQ(ReadFileBytes(Path("keep.htm")), "kept");
  }
  // A full device fails with its reason, and the next page is written.
  const Status full = Write("/dev/full");
  ASSERT_FALSE(full.ok());
  EXPECT_EQ(full.error_number(), ENOSPC);
  EXPECT_TRUE(Write(Path("next.htm")).ok());
  EXPECT_TRUE(SameBytes(Expected(), ReadFileBytes(Path("next.htm"))));
}

// What the whole conversion tells of its page: its size, and its longest
// string as the page spells it, which browsers cap.
TEST(ConvertFrameFile, TellsThePagesSizeAndItsLongestString) {
  FixedPageChoice page_choice("page.htm");
  // Frame 2 changes four cells to "<", each spelled \x3C in the page.
  const std::string frames = "abcd\n<<<<\n";
  MemoryByteSource source(frames);
  MemoryByteSink sink;
  ConversionSettings settings;
  settings.lines_per_frame = 1;
  const ConversionResult result =
      ConvertFrameFile(testing::SharedStorage(), {source, sink}, "frames.txt",
                       settings, page_choice);
  ASSERT_TRUE(result.page_written);
  EXPECT_EQ(result.page_size, sink.page().size());
  // The position stream 0xA7 ,0,1,2,3,, is 11 bytes; the character stream
  // 0xA7, four escapes of 4 and two separators is 19.
  EXPECT_EQ(result.longest_literal, 19u);
}

}  // namespace
}  // namespace textreel
