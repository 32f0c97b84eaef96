#include "converter/classic/change_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/converter/test_support.h"

namespace textreel {
namespace {

using testing::Bytes;
using testing::Convert;
using testing::SharedStorage;

std::string_view PositionStream() {
  return SharedStorage().change_list.position_stream();
}
std::string_view CharacterStream() {
  return SharedStorage().change_list.character_stream();
}

// Joins lines with LF, the way frame files on Linux are written.
std::string FrameFile(const std::vector<std::string>& lines) {
  std::string file;
  for (const std::string& line : lines) file += line + "\n";
  return file;
}

struct StreamCase {
  const char* name;
  std::string frame_file;
  int lines_per_frame;
  EncodingMode mode;
  std::string position_stream;
  std::string character_stream;
};

TEST(ChangeList, StreamsByteForByte) {
  const std::string worked_example =
      Bytes("abc\r\nde \r\nabX\r\nd\\ \r\nab\"\r\nd\\ \r\n");
  const std::vector<StreamCase> cases = {
      {"worked example, each frame against the one before", worked_example, 2,
       EncodingMode::kDelta, Bytes("\xA7,2,5,,2,,"),
       Bytes("\xA7X\xE4\xA7'\xA7\xA7")},
      {"worked example, each frame against the first", worked_example, 2,
       EncodingMode::kKeyFrame, Bytes("\xA7,2,5,,2,5,,"),
       Bytes("\xA7X\xE4\xA7'\xE4\xA7\xA7")},
      {"an empty file", "", 2, EncodingMode::kDelta, Bytes("\xA7,"),
       Bytes("\xA7\xA7")},
      {"fewer lines than a frame", "ab\n", 2, EncodingMode::kKeyFrame,
       Bytes("\xA7,"), Bytes("\xA7\xA7")},
      {"exactly one frame", "ab\ncd\n", 2, EncodingMode::kDelta, Bytes("\xA7,"),
       Bytes("\xA7\xA7")},
      {"lines after the last whole frame are not encoded", "a\nb\nc\n", 2,
       EncodingMode::kDelta, Bytes("\xA7,"), Bytes("\xA7\xA7")},
      {"a cell that changes back, against the one before",
       FrameFile({"a", "b", "a"}), 1, EncodingMode::kDelta,
       Bytes("\xA7,0,,0,,"),
       Bytes("\xA7"
             "b\xA7"
             "a\xA7\xA7")},
      {"a cell equal to the first frame's has no entry",
       FrameFile({"ab", "xb", "ab", "ay"}), 1, EncodingMode::kKeyFrame,
       // Frame 3 equals frame 1 and is held on its first cell.
       Bytes("\xA7,0,,0,,1,,"),
       Bytes("\xA7x\xA7"
             "a\xA7y\xA7\xA7")},
      {"a short row grows by blanks, which then count as changes",
       FrameFile({"abc", "x"}), 1, EncodingMode::kDelta, Bytes("\xA7,0,1,2,,"),
       Bytes("\xA7x  \xA7\xA7")},
      // The player would read the bytes themselves as a separator and a
      // marker; the page writer spells the stand-ins.
      {"cells of 0xA7 and 0xE4 go in as their stand-ins, high bytes as they "
       "are",
       FrameFile({"abc", Bytes("\xA7\xE4\xFF")}), 1, EncodingMode::kDelta,
       Bytes("\xA7,0,1,2,,"), Bytes("\xA7\r\n\xFF\xA7\xA7")},
  };
  for (const StreamCase& c : cases) {
    SCOPED_TRACE(c.name);
    const testing::Conversion conversion =
        Convert(c.frame_file, c.lines_per_frame, c.mode);
    ASSERT_TRUE(conversion.run.status.ok());
    EXPECT_EQ(PositionStream(), c.position_stream);
    EXPECT_EQ(CharacterStream(), c.character_stream);
  }
}

TEST(ChangeList, CellIndicesCountRowsOfWidthPlusOne) {
  // Frame width 255 and 50 rows: the last cell has index 256 * 49 + 254.
  std::vector<std::string> lines(100, std::string(255, '.'));
  lines[99][254] = '#';
  lines[50][0] = '@';
  Convert(FrameFile(lines), 50, EncodingMode::kKeyFrame);
  EXPECT_EQ(PositionStream(), Bytes("\xA7,0,12798,,"));
  EXPECT_EQ(CharacterStream(), Bytes("\xA7@#\xA7\xA7"));
}

struct HeldCase {
  const char* name;
  std::vector<std::string> lines;
  EncodingMode mode;
  std::string position_stream;
  std::string character_stream;
};

// A frame without changes would close right behind the frame before it, and
// the player would take the two separators for the end and start over.
TEST(ChangeList, AHeldFrameGetsOneEntryThatRewritesItsCell) {
  const std::vector<HeldCase> cases = {
      {"A, A, B against the one before",
       {"ab", "ab", "xb"},
       EncodingMode::kDelta,
       Bytes("\xA7,0,,0,,"),
       Bytes("\xA7"
             "a\xA7x\xA7\xA7")},
      {"A, A, B against the first",
       {"ab", "ab", "xb"},
       EncodingMode::kKeyFrame,
       Bytes("\xA7,0,,0,,"),
       Bytes("\xA7"
             "a\xA7x\xA7\xA7")},
      {"the first cell that is neither 0xA7 nor 0xE4",
       {Bytes("\xA7\xE4\\q"), Bytes("\xA7\xE4\\q")},
       EncodingMode::kDelta,
       Bytes("\xA7,2,,"),
       Bytes("\xA7\xE4\xA7\xA7")},
      {"a double quote is rewritten as an apostrophe",
       {"\"", "\""},
       EncodingMode::kKeyFrame,
       Bytes("\xA7,0,,"),
       Bytes("\xA7'\xA7\xA7")},
      {"no such cell: the first cell, as its stand-in",
       {Bytes("\xA7\xE4"), Bytes("\xA7\xE4")},
       EncodingMode::kDelta,
       Bytes("\xA7,0,,"),
       Bytes("\xA7\r\xA7\xA7")},
      {"frame width 0: the frame stays empty",
       {"", ""},
       EncodingMode::kDelta,
       Bytes("\xA7,,"),
       Bytes("\xA7\xA7\xA7")},
  };
  for (const HeldCase& c : cases) {
    SCOPED_TRACE(c.name);
    Convert(FrameFile(c.lines), 1, c.mode);
    EXPECT_EQ(PositionStream(), c.position_stream);
    EXPECT_EQ(CharacterStream(), c.character_stream);
  }
}

// A frame of k ticks is shown for k ticks of the player: in Delta mode its
// later ticks hold it with one entry each, in KeyFrame mode, where every
// tick starts from the first frame, they carry its entries again.
TEST(ChangeList, AFrameOfSeveralTicksIsShownForEachOfThem) {
  // Frames "ab" for 2 ticks, "xb" for 1, "xy" for 3.
  const std::string file = FrameFile({"2", "ab", "1", "xb", "3", "xy"});
  struct Case {
    EncodingMode mode;
    std::string position_stream;
    std::string character_stream;
  } cases[] = {
      {EncodingMode::kDelta, Bytes("\xA7,0,,0,,1,,0,,0,,"),
       Bytes("\xA7"
             "a\xA7x\xA7y\xA7x\xA7x\xA7\xA7")},
      {EncodingMode::kKeyFrame, Bytes("\xA7,0,,0,,0,1,,0,1,,0,1,,"),
       Bytes("\xA7"
             "a\xA7x\xA7xy\xA7xy\xA7xy\xA7\xA7")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode == EncodingMode::kDelta ? "delta" : "keyframe");
    ConversionSettings settings;
    settings.lines_per_frame = 2;
    settings.count_line = true;
    settings.mode = c.mode;
    const testing::Conversion conversion = Convert(file, settings);
    EXPECT_EQ(conversion.run.ticks, 6);
    EXPECT_EQ(conversion.run.ticks_kept, 6);
    EXPECT_EQ(PositionStream(), c.position_stream);
    EXPECT_EQ(CharacterStream(), c.character_stream);
  }
}

// The ticks of a frame count against the limits like any entry, and a
// frame whose ticks do not all fit is dropped whole.
TEST(ChangeList, AFrameWhoseTicksDoNotFitIsDroppedWhole) {
  for (EncodingMode mode : {EncodingMode::kDelta, EncodingMode::kKeyFrame}) {
    SCOPED_TRACE(mode == EncodingMode::kDelta ? "delta" : "keyframe");
    // Frame 2 changes 100 cells and asks for 100 ticks: 10000 entries in
    // KeyFrame mode, past the 8000 of the character stream; in Delta mode
    // 100 + 99 entries, which fit, so frame 3 is made to ask for 9000.
    const std::string file =
        FrameFile({"1", std::string(100, 'a'), "100", std::string(100, 'b'),
                   "9000", std::string(100, 'c'), "1", std::string(100, 'd')});
    ConversionSettings settings;
    settings.lines_per_frame = 2;
    settings.count_line = true;
    settings.mode = mode;
    const testing::Conversion conversion = Convert(file, settings);
    const std::int64_t kept = mode == EncodingMode::kDelta ? 2 : 1;
    EXPECT_EQ(conversion.run.frames_kept, kept);
    EXPECT_EQ(conversion.run.ticks_kept, kept == 2 ? 101 : 1);
    const std::string_view characters = CharacterStream();
    EXPECT_LE(characters.size(), kCharacterStreamLimit);
    EXPECT_EQ(characters.substr(characters.size() - 2), Bytes("\xA7\xA7"));
  }
}

// The first frame is the page's, whatever its ticks: when they do not fit,
// it stays alone with one, which shows it for as long as the page plays.
TEST(ChangeList, AFirstFrameWhoseTicksDoNotFitStaysWithOne) {
  const std::string file = FrameFile({"9999", "ab", "1", "xy"});
  ConversionSettings settings;
  settings.lines_per_frame = 2;
  settings.count_line = true;
  const testing::Conversion conversion = Convert(file, settings);
  EXPECT_EQ(conversion.run.frames_kept, 1);
  EXPECT_EQ(conversion.run.ticks_kept, 1);
  EXPECT_EQ(PositionStream(), Bytes("\xA7,"));
  EXPECT_EQ(CharacterStream(), Bytes("\xA7\xA7"));
}

// Splits the position stream at commas.
std::vector<std::string> PositionEntries(std::string_view stream) {
  std::vector<std::string> entries(1);
  for (const char byte : stream) {
    if (byte == ',') {
      entries.emplace_back();
    } else {
      entries.back() += byte;
    }
  }
  return entries;
}

// 40 rows of 100 columns that all change every frame: about 4000 entries
// a frame, so the character stream fills after one frame.
std::string BusyAnimation(int frames) {
  std::vector<std::string> lines;
  for (int f = 0; f < frames; ++f) {
    for (int r = 0; r < 40; ++r) {
      lines.emplace_back(100, static_cast<char>('A' + f % 26));
    }
  }
  return FrameFile(lines);
}

TEST(ChangeList, CappedStreamsKeepWholeFramesAndTheirEnding) {
  for (EncodingMode mode : {EncodingMode::kDelta, EncodingMode::kKeyFrame}) {
    SCOPED_TRACE(mode == EncodingMode::kDelta ? "delta" : "keyframe");
    const std::string file = BusyAnimation(6);

    const testing::Conversion lifted =
        Convert(file, 40, mode, StreamLimits::kLifted);
    EXPECT_EQ(lifted.run.frames_kept, 6);
    const std::string full_positions(PositionStream());
    const std::string full_characters(CharacterStream());

    const testing::Conversion capped = Convert(file, 40, mode);
    EXPECT_EQ(capped.run.frame_count, 6);
    EXPECT_EQ(capped.run.frames_kept, 2);
    const std::string_view positions = PositionStream();
    const std::string_view characters = CharacterStream();
    EXPECT_LE(positions.size(), kPositionStreamLimit);
    EXPECT_LE(characters.size(), kCharacterStreamLimit);
    EXPECT_EQ(PositionEntries(positions).size(), characters.size());
    ASSERT_GE(characters.size(), 2u);
    EXPECT_EQ(characters.substr(characters.size() - 2), Bytes("\xA7\xA7"));
    // The kept frames are exactly the first frames of the whole streams.
    const std::size_t kept_characters = characters.size() - 1;
    EXPECT_EQ(characters.substr(0, kept_characters),
              full_characters.substr(0, kept_characters));
    EXPECT_EQ(positions.substr(0, positions.size() - 1),
              full_positions.substr(0, positions.size() - 1));
  }
}

TEST(ChangeList, AFrameThatFillsAStreamToItsLimitIsKept) {
  // One changed cell a frame: after the leading separator each frame from
  // the second on adds two character bytes, and the closing pair one more,
  // so K frames take 2 * K bytes: 4000 frames fill the 8000 bytes exactly.
  std::vector<std::string> lines;
  for (int f = 0; f < 4500; ++f) lines.push_back(f % 2 ? "b" : "a");
  const testing::Conversion capped =
      Convert(FrameFile(lines), 1, EncodingMode::kDelta);
  EXPECT_EQ(capped.run.frames_kept, 4000);
  EXPECT_EQ(CharacterStream().size(), kCharacterStreamLimit);
  EXPECT_EQ(PositionEntries(PositionStream()).size(), kCharacterStreamLimit);
}

}  // namespace
}  // namespace textreel
