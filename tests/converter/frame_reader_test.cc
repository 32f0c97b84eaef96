#include "converter/classic/frame_reader.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "converter/byte_io.h"
#include "tests/converter/test_support.h"

namespace textreel {
namespace {

using testing::Bytes;

using testing::Frame;

// What the reader gives for `file`: the survey, the first frame as
// FrameStore holds it, and every frame handed out, rows padded to the
// width as the tracker pads them.
struct Reading {
  FrameSurvey survey;
  std::vector<std::string> first_frame;
  std::vector<Frame> frames;
};

Reading Read(const std::string& file, const ConversionSettings& settings) {
  MemoryByteSource source(file);
  auto store = std::make_unique<FrameStore>();
  auto reader = std::make_unique<FrameReader>(source, Framing(settings));
  Reading reading;
  EXPECT_TRUE(reader->Survey("frames.txt", *store, reading.survey).ok());
  const int rows = static_cast<int>(reading.survey.frame_height);
  const auto width = static_cast<std::size_t>(reading.survey.frame_width);
  for (int r = 1; r <= rows; ++r) {
    reading.first_frame.emplace_back(store->row(r).view());
  }
  int ticks = 0;
  while (reader->NextFrame(ticks)) {
    Frame frame{ticks, {}};
    for (int r = 1; r <= rows; ++r) {
      std::string row(reader->NextRow(r).cells.bytes().substr(0, width));
      row.resize(width, ' ');
      frame.rows.push_back(row);
    }
    reading.frames.push_back(frame);
  }
  EXPECT_TRUE(reader->status().ok());
  return reading;
}

using testing::Lines;
using testing::Range;
using testing::Separated;
using testing::Skipping;
using testing::WithCountLine;

struct FramingCase {
  const char* name;
  std::string file;
  ConversionSettings settings;
  std::vector<Frame> frames;
  int width;
  std::int64_t height;
};

TEST(FrameReader, MakesFramesAsTheFramingSays) {
  const FramingCase cases[] = {
      {"every two lines a frame; the odd line left over only widens",
       "ab\ncd\nef\ngh\nwide\n",
       Lines(2),
       {{1, {"ab  ", "cd  "}}, {1, {"ef  ", "gh  "}}},
       4,
       2},
      {"a count line opens each frame and is no row",
       " 3 \nab\ncd\n1\nef\ngh\n",
       WithCountLine(Lines(3)),
       {{3, {"ab", "cd"}}, {1, {"ef", "gh"}}},
       2,
       2},
      {"a count line that is no number, or 0, counts as 1; a large one as "
       "10000",
       "x\nab\n0\ncd\n-2\nef\n123456789012345678901x\ngh\n"
       "123456789012345678901\nij\n",
       WithCountLine(Lines(2)),
       {{1, {"ab"}}, {1, {"cd"}}, {1, {"ef"}}, {1, {"gh"}}, {10000, {"ij"}}},
       2,
       1},
      {"separators end frames of any height; the shorter get blank rows",
       "a\n%\nbb\ncc\n%\nd",
       Separated("%"),
       {{1, {"a ", "  "}}, {1, {"bb", "cc"}}, {1, {"d ", "  "}}},
       2,
       2},
      {"a separator at the end opens no frame; two in a row make a blank one",
       "a\n%\n%\nb\n%\n",
       Separated("%"),
       {{1, {"a"}}, {1, {" "}}, {1, {"b"}}},
       1,
       1},
      {"a separator is the whole line, nothing less",
       "a\n%%\n % \n%\nb\n",
       Separated("%"),
       {{1, {"a  ", "%% ", " % "}}, {1, {"b  ", "   ", "   "}}},
       3,
       3},
      {"separators and count lines together",
       "2\na\n%\n5\nb\nc\n",
       WithCountLine(Separated("%")),
       {{2, {"a", " "}}, {5, {"b", "c"}}},
       1,
       2},
      {"header lines are no frames and do not widen them",
       "a long title\n--\nab\ncd\nef\ngh\n",
       Skipping(Lines(2), 2),
       {{1, {"ab", "cd"}}, {1, {"ef", "gh"}}},
       2,
       2},
      {"a range of frames: only they are read, and only they widen",
       "a\nb\nccc\nd\neeeee\n",
       Range(Lines(1), 2, 4),
       {{1, {"b  "}}, {1, {"ccc"}}, {1, {"d  "}}},
       3,
       1},
      {"a range past the end gives no frame",
       "a\nb\n",
       Range(Lines(1), 3, 9),
       {},
       0,
       1},
      {"a range of separated frames with a header",
       "title\na\n%\nb\n%\nc\n",
       Range(Skipping(Separated("%"), 1), 2, 3),
       {{1, {"b"}}, {1, {"c"}}},
       1,
       1},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading reading = Read(c.file, c.settings);
    EXPECT_EQ(reading.frames, c.frames);
    EXPECT_EQ(reading.survey.frame_count,
              static_cast<std::int64_t>(c.frames.size()));
    EXPECT_EQ(reading.survey.frame_width, c.width);
    EXPECT_EQ(reading.survey.frame_height, c.height);
    std::int64_t ticks = 0;
    for (const Frame& frame : c.frames) ticks += frame.ticks;
    EXPECT_EQ(reading.survey.ticks, ticks);
    if (!c.frames.empty()) {
      EXPECT_EQ(reading.first_frame, c.frames.front().rows);
    }
  }
}

// Rows repeated from frame to frame are stepped over without being read
// as lines; with separators and count lines, the rows must still land in
// their frames.
TEST(FrameReader, RepeatedRowsStayInTheirFrames) {
  std::string file;
  std::vector<Frame> expected;
  for (int f = 0; f < 40; ++f) {
    const int ticks = 1 + f % 3;
    file += std::to_string(ticks) + "\r\n";
    Frame frame{ticks, {}};
    const int height = 1 + f % 4;
    for (int r = 0; r < 4; ++r) {
      std::string row =
          r < height ? std::string(6, "ab#"[(f / 5 + r) % 3]) : "";
      if (r < height) file += row + "\r\n";
      row.resize(6, ' ');
      frame.rows.push_back(row);
    }
    file += "--\r\n";
    expected.push_back(frame);
  }
  const Reading reading = Read(file, WithCountLine(Separated("--")));
  EXPECT_EQ(reading.frames, expected);
}

TEST(FrameReader, TellsWhatItMetOnTheWay) {
  struct Case {
    const char* name;
    std::string file;
    ConversionSettings settings;
    std::int64_t leftover_lines;
    std::int64_t cut_lines;
    std::int64_t first_cut_line;
    std::int64_t bad_count_lines;
    bool ended_inside_a_frame;
  } cases[] = {
      {"nothing to tell", "ab\ncd\n", Lines(2), 0, 0, 0, 0, false},
      {"lines left over", "a\nb\nc\n", Lines(2), 1, 0, 0, 0, false},
      {"a 0x1A inside a frame",
       Bytes("a\nb\nc\x1A"
             "d\n"),
       Lines(2), 1, 0, 0, 0, true},
      {"a 0x1A between frames", Bytes("a\nb\n\x1A"), Lines(2), 0, 0, 0, 0,
       false},
      {"lines cut at 255 bytes",
       "a\n" + std::string(300, 'x') + "\nb\n" + std::string(256, 'y') + "\n",
       Lines(1), 0, 2, 2, 0, false},
      {"a line of exactly 255 bytes is whole", std::string(255, 'x') + "\n",
       Lines(1), 0, 0, 0, 0, false},
      {"count lines without numbers", "x\na\n7\nb\n\nc\n",
       WithCountLine(Lines(2)), 0, 0, 0, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameSurvey survey = Read(c.file, c.settings).survey;
    EXPECT_EQ(survey.findings.leftover_lines, c.leftover_lines);
    EXPECT_EQ(survey.findings.cut_lines, c.cut_lines);
    EXPECT_EQ(survey.findings.first_cut_line, c.first_cut_line);
    EXPECT_EQ(survey.findings.bad_count_lines, c.bad_count_lines);
    EXPECT_EQ(survey.findings.ended_inside_a_frame, c.ended_inside_a_frame);
  }
}

}  // namespace
}  // namespace textreel
