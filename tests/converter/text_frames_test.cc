#include "converter/text/text_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "converter/byte_io.h"
#include "converter/classic/frame_reader.h"
#include "tests/converter/test_support.h"

namespace textreel::text {
namespace {

using testing::Frame;

std::string WithoutTrailingBlanks(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The frames as the classic page's reader makes them, rows without their
// trailing blanks: the text reader must frame a file as it does.
std::vector<Frame> ClassicFrames(const std::string& file,
                                 const ConversionSettings& settings) {
  MemoryByteSource source(file);
  auto store = std::make_unique<FrameStore>();
  auto reader = std::make_unique<FrameReader>(source, Framing(settings));
  FrameSurvey survey;
  EXPECT_TRUE(reader->Survey("frames.txt", *store, survey).ok());
  std::vector<Frame> frames;
  int ticks = 0;
  while (reader->NextFrame(ticks)) {
    Frame frame{ticks, {}};
    for (int r = 1; r <= survey.frame_height; ++r) {
      frame.rows.push_back(
          WithoutTrailingBlanks(std::string(reader->NextRow(r).cells.bytes())));
    }
    frames.push_back(frame);
  }
  return frames;
}

struct Reading {
  Status status;
  TextReel reel;
  TextReelFacts facts;
  std::vector<Frame> frames;
};

Reading ReadText(const std::string& file, const ConversionSettings& settings,
                 EncodingChoice encoding = EncodingChoice::kAuto,
                 internal::Workers* workers = nullptr,
                 const WorkSplit& split = WorkSplit{}) {
  testing::ChunkedByteSource source(file, 7);
  Reading reading;
  reading.status =
      ReadTextReel(source, "frames.txt", Framing(settings), encoding,
                   reading.reel, reading.facts, workers, split);
  const TextReel& reel = reading.reel;
  for (std::int64_t f = 0; f < reel.frame_count(); ++f) {
    Frame frame{reel.durations[static_cast<std::size_t>(f)], {}};
    for (int r = 0; r < reel.height; ++r) {
      const std::uint32_t row =
          reel.frame_rows[static_cast<std::size_t>(f * reel.height + r)];
      frame.rows.emplace_back(reel.rows[row].text);
    }
    reading.frames.push_back(frame);
  }
  EXPECT_FALSE(source.open()) << "the frame file is closed after reading";
  return reading;
}

using testing::Lines;
using testing::Range;
using testing::Separated;
using testing::Skipping;
using testing::WithCountLine;

ConversionSettings Player(int lines = 25) {
  return Lines(lines, OutputFormat::kPlayer);
}

ConversionSettings SeparatedPlayer(std::string_view separator) {
  return Separated(separator, OutputFormat::kPlayer);
}

TEST(TextFrames, FrameTheLinesAsTheClassicReaderDoes) {
  struct Case {
    const char* name;
    std::string file;
    ConversionSettings settings;
  };
  const Case cases[] = {
      {"every two lines, a line left over", "ab\ncd\nef\ngh\nwide\n",
       Player(2)},
      {"CR LF, CR and LF line ends, and no end at the last line",
       "a\r\nb\rc\n\nd\r\r\ne", Player(2)},
      {"the data ends at 0x1A", "ab\ncd\nef\x1Agh\nij\n", Player(2)},
      {"count lines, with a bad and a huge one",
       "3\na\nb\nx\nc\nd\n0\ne\nf\n99999999999\ng\nh\n",
       WithCountLine(Player(3))},
      {"separators: frames of any height, a blank frame, none at the end",
       "a\n%\n%\nbb\ncc\n%\nd\n%\n", SeparatedPlayer("%")},
      {"a separator is the whole line", "a\n%%\n % \n%\nb\n",
       SeparatedPlayer("%")},
      {"separators and count lines", "2\na\n%\n5\nb\nc\n%\n7\n%\n",
       WithCountLine(SeparatedPlayer("%"))},
      {"a header", "title\n--\nab\ncd\nef\ngh\n", Skipping(Player(2), 2)},
      {"a range", "a\nb\nccc\nd\neeeee\n", Range(Player(1), 2, 4)},
      {"a range past the end", "a\nb\n", Range(Player(1), 3, 9)},
      {"a range of separated frames with a header", "t\na\n%\nb\n%\nc\n",
       Range(Skipping(SeparatedPlayer("%"), 1), 2, 3)},
      {"an empty file", "", Player(2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionSettings classic = c.settings;
    classic.format = OutputFormat::kClassic;
    const Reading reading = ReadText(c.file, c.settings);
    ASSERT_TRUE(reading.status.ok());
    EXPECT_EQ(reading.frames, ClassicFrames(c.file, classic));
    std::int64_t ticks = 0;
    for (const Frame& frame : reading.frames) ticks += frame.ticks;
    EXPECT_EQ(reading.facts.ticks, ticks);
  }
}

// A file of `frames` frames of `lines` lines: each frame's rows a figure
// that moves and a counter, coloured from the first row on, with `extra`
// put after the line of the given number (from 1).
std::string MovingFigure(int frames, int lines, const std::string& extra = "",
                         int extra_after = 0) {
  std::string file;
  int number = 0;
  for (int f = 0; f < frames; ++f) {
    for (int r = 0; r < lines; ++r) {
      std::string line =
          r == 0 ? "\x1B[3" + std::to_string(1 + f % 7) + "m" : std::string();
      line += std::string(static_cast<std::size_t>((f + r) % 9), ' ') +
              (r % 2 == 0 ? "(o_o)" : "\xE2\x94\x80\xE2\x94\x80") + "  " +
              std::to_string(f % 5);
      file += line + (r % 3 == 2 ? "\r\n" : "\n");
      if (++number == extra_after) file += extra;
    }
  }
  return file;
}

TEST(TextFrames, ReadInRangesOnThreadsAsInOnePass) {
  // Every file is read in one pass and in ranges of a few frames on four
  // threads, with parts of 64 bytes: frames, ticks, widths, the encoding
  // and what reading met must agree.
  struct Case {
    const char* name;
    std::string file;
    ConversionSettings settings;
  };
  std::string long_cluster = "a";
  for (int k = 0; k < 40; ++k) long_cluster += "\u0301";
  const Case cases[] = {
      {"a plain animation with lines left over", MovingFigure(60, 3) + "x\n",
       Player(3)},
      {"count lines, a header and a range", "title\n" + MovingFigure(80, 4),
       Range(Skipping(WithCountLine(Player(4)), 1), 5, 70)},
      {"a byte that is no UTF-8 in the last part",
       MovingFigure(60, 3, "\xFF\n", 170), Player(3)},
      {"a UTF-8 sequence that a 0x1A cuts near the end",
       MovingFigure(60, 3, "\xE2\x1A", 100), Player(3)},
      {"a byte order mark, and a line cut at its columns",
       "\xEF\xBB\xBF" + MovingFigure(30, 2, std::string(1200, '=') + "\n", 31),
       Player(2)},
      {"a byte that is no UTF-8 and a long cluster in a middle part",
       MovingFigure(60, 3, "ab\xFF\n" + long_cluster + "\n", 70), Player(3)},
      {"frames taller than a frame may be", MovingFigure(3, 1100),
       Player(1000)},
  };
  internal::Workers workers(4);
  WorkSplit split;
  split.least_bytes_a_part = 64;
  split.least_lines_a_range = 6;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading one = ReadText(c.file, c.settings);
    const Reading ranges =
        ReadText(c.file, c.settings, EncodingChoice::kAuto, &workers, split);
    ASSERT_TRUE(one.status.ok());
    ASSERT_TRUE(ranges.status.ok());
    EXPECT_GT(one.frames.size(), 1u);
    EXPECT_EQ(ranges.frames, one.frames);
    // Every row shown, cell by cell: its shapes and styles too; and a row
    // of the one pass is one row of the ranges wherever it is shown, and
    // the other way round (a writer may tell rows apart by their index).
    ASSERT_EQ(ranges.reel.frame_rows.size(), one.reel.frame_rows.size());
    std::map<std::uint32_t, std::uint32_t> to_ranges;
    std::map<std::uint32_t, std::uint32_t> to_one;
    for (std::size_t k = 0; k < one.reel.frame_rows.size(); ++k) {
      const std::uint32_t a_row = ranges.reel.frame_rows[k];
      const std::uint32_t b_row = one.reel.frame_rows[k];
      ASSERT_EQ(to_ranges.emplace(b_row, a_row).first->second, a_row)
          << "row " << k;
      ASSERT_EQ(to_one.emplace(a_row, b_row).first->second, b_row)
          << "row " << k;
      const RowView a = ranges.reel.row(ranges.reel.frame_rows[k]);
      const RowView b = one.reel.row(one.reel.frame_rows[k]);
      ASSERT_TRUE(std::ranges::equal(a.shapes, b.shapes)) << "row " << k;
      ASSERT_TRUE(std::ranges::equal(a.runs, b.runs)) << "row " << k;
      ASSERT_EQ(a.columns, b.columns) << "row " << k;
    }
    EXPECT_EQ(ranges.reel.width, one.reel.width);
    EXPECT_EQ(ranges.reel.height, one.reel.height);
    EXPECT_EQ(ranges.reel.encoding, one.reel.encoding);
    EXPECT_EQ(ranges.facts.line_count, one.facts.line_count);
    EXPECT_EQ(ranges.facts.ticks, one.facts.ticks);
    const ReaderFindings& a = ranges.facts.findings;
    const ReaderFindings& b = one.facts.findings;
    EXPECT_EQ(a.leftover_lines, b.leftover_lines);
    EXPECT_EQ(a.ended_inside_a_frame, b.ended_inside_a_frame);
    EXPECT_EQ(a.cut_lines, b.cut_lines);
    EXPECT_EQ(a.first_cut_line, b.first_cut_line);
    EXPECT_EQ(a.bad_count_lines, b.bad_count_lines);
    EXPECT_EQ(a.invalid_sequences, b.invalid_sequences);
    EXPECT_EQ(a.dropped_escapes, b.dropped_escapes);
    EXPECT_EQ(a.tall_frames, b.tall_frames);
    EXPECT_EQ(a.long_clusters, b.long_clusters);
    EXPECT_EQ(a.dropped_code_points, b.dropped_code_points);
    EXPECT_EQ(a.guessed_invalid_sequences, b.guessed_invalid_sequences);
    EXPECT_EQ(a.guessed_multibyte_sequences, b.guessed_multibyte_sequences);
    EXPECT_EQ(a.first_invalid_line, b.first_invalid_line);
    EXPECT_EQ(a.first_invalid_column, b.first_invalid_column);
    EXPECT_EQ(a.guessed_windows_1252, b.guessed_windows_1252);
  }
}

TEST(TextFrames, FindsTheWidthAndTellsWhatItMet) {
  // A row's trailing blanks do not widen the frame, nor do the lines of a
  // last, incomplete group.
  Reading reading = ReadText("ab   \ncd\nef\ngh\nwider line\n", Player(2));
  EXPECT_EQ(reading.reel.width, 2);
  EXPECT_EQ(reading.reel.height, 2);
  EXPECT_EQ(reading.facts.findings.leftover_lines, 1);
  EXPECT_EQ(reading.facts.line_count, 5);

  // Cut lines are counted at every occurrence, by their line number; so
  // are invalid sequences, though each line is decoded once.
  const std::string wide(1001, 'x');
  reading = ReadText("a\n" + wide + "\n\xFF\n" + wide + "\n\xFF\n", Player(1),
                     EncodingChoice::kUtf8);
  EXPECT_EQ(reading.reel.width, kMaxColumns);
  EXPECT_EQ(reading.facts.findings.cut_lines, 2);
  EXPECT_EQ(reading.facts.findings.first_cut_line, 2);
  EXPECT_EQ(reading.facts.findings.invalid_sequences, 2);
  EXPECT_TRUE(reading.facts.findings.cut_in_columns);

  // A frame keeps at most 1000 rows.
  std::string tall;
  for (int k = 0; k < 1003; ++k) tall += "row\n";
  reading = ReadText(tall + "%\nlast\n", SeparatedPlayer("%"));
  EXPECT_EQ(reading.reel.height, kMaxPlayerLinesPerFrame);
  EXPECT_EQ(reading.facts.findings.tall_frames, 1);
  EXPECT_EQ(reading.frames.at(1).rows.front(), "last");

  // A cell keeps 32 code points of its cluster; the others are counted at
  // every occurrence, though the line is decoded once.
  std::string marked = "a";
  for (int k = 0; k < 10000; ++k) marked += "\u0301";
  reading = ReadText(marked + "\nb\n" + marked + "\n", Player(1));
  EXPECT_EQ(reading.facts.findings.long_clusters, 2);
  EXPECT_EQ(reading.facts.findings.dropped_code_points, 2 * (10001 - 32));
}

TEST(TextFrames, ChoosesTheEncoding) {
  // The place of the first invalid sequence, its line and column in code
  // points from 1, and the counts behind the choice, are read off each
  // file by eye.
  struct Case {
    const char* name;
    std::string file;
    EncodingChoice choice;
    TextEncoding encoding;
    std::string first_row;
    std::int64_t invalid = 0;
    std::int64_t multibyte = 0;
    std::int64_t line = 0;
    std::int64_t column = 0;
  };
  std::string long_file;
  for (int k = 0; k < 3000; ++k) long_file += "\u2500 frame\n";
  const Case cases[] = {
      {"valid UTF-8 is read as UTF-8", "K\xC3\xA4se\n", EncodingChoice::kAuto,
       TextEncoding::kUtf8, "K\xC3\xA4se"},
      {"windows-1252 text, no valid sequence in it", "K\xE4se \x80\n",
       EncodingChoice::kAuto, TextEncoding::kWindows1252,
       "K\xC3\xA4se \xE2\x82\xAC", 2, 0, 1, 2},
      {"a cut character among valid ones stays UTF-8",
       "\u2500\u2500\n\u2500\n\xE2\x94\n", EncodingChoice::kAuto,
       TextEncoding::kUtf8, "\u2500\u2500", 1, 3, 3, 1},
      {"as many invalid as valid is windows-1252", "\xC3\xA4 \xE4\n",
       EncodingChoice::kAuto, TextEncoding::kWindows1252,
       "\xC3\x83\xC2\xA4 \xC3\xA4", 1, 1, 1, 3},
      {"the column counts code points, not the byte order mark",
       "\xEF\xBB\xBF\u00E9\xFF\n\u2500\u2500\n", EncodingChoice::kAuto,
       TextEncoding::kUtf8, "\u00E9\uFFFD", 1, 4, 1, 2},
      {"the first invalid byte far into the file", long_file + "ab\xFF\xFE\n",
       EncodingChoice::kAuto, TextEncoding::kUtf8, "\u2500 frame", 2, 3000,
       3001, 3},
      {"a byte order mark is no character", "\xEF\xBB\xBFok\n",
       EncodingChoice::kAuto, TextEncoding::kUtf8, "ok"},
      {"as told, though the file is valid UTF-8", "\xC3\xA4\n",
       EncodingChoice::kWindows1252, TextEncoding::kWindows1252,
       "\xC3\x83\xC2\xA4"},
      {"as told, and nothing guessed", "\xC3\xA4\xFF\n", EncodingChoice::kUtf8,
       TextEncoding::kUtf8, "\xC3\xA4\uFFFD"},
      {"only the data before 0x1A counts", "ok\n\x1A\xFF",
       EncodingChoice::kAuto, TextEncoding::kUtf8, "ok"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Reading reading = ReadText(c.file, Player(1), c.choice);
    EXPECT_EQ(reading.reel.encoding, c.encoding);
    ASSERT_FALSE(reading.frames.empty());
    EXPECT_EQ(reading.frames.front().rows.front(), c.first_row);
    const ReaderFindings& findings = reading.facts.findings;
    EXPECT_EQ(findings.guessed_invalid_sequences, c.invalid);
    EXPECT_EQ(findings.guessed_multibyte_sequences, c.multibyte);
    EXPECT_EQ(findings.first_invalid_line, c.line);
    EXPECT_EQ(findings.first_invalid_column, c.column);
    EXPECT_EQ(findings.guessed_windows_1252,
              c.invalid > 0 && c.encoding == TextEncoding::kWindows1252);
  }
}

TEST(TextFrames, ColoursLastToTheEndOfTheirFrame) {
  // The colour set in a frame's first row holds for its second row, and
  // the next frame starts plain again: a frame looks the same however it
  // is reached.
  const Reading reading = ReadText("\x1b[31ma\nb\nc\nd\n", Player(2));
  ASSERT_EQ(reading.reel.frame_count(), 2);
  const auto style_of = [&](int frame, int row) {
    const std::uint32_t index =
        reading.reel.frame_rows[static_cast<std::size_t>(frame * 2 + row)];
    const auto runs = reading.reel.rows[index].runs;
    // A row without runs has no style at all: no check below may pass.
    return runs.empty() ? text::CellStyle{0, 0, 0xFF} : runs[0].style;
  };
  EXPECT_EQ(style_of(0, 0).foreground, 0xcd0000u);
  EXPECT_EQ(style_of(0, 1).foreground, 0xcd0000u);
  EXPECT_TRUE(style_of(1, 0).IsDefault());
  EXPECT_TRUE(style_of(1, 1).IsDefault());
}

TEST(TextFrames, HoldsSeparatedFramesAtTheirOwnHeight) {
  // One frame of 1000 rows, then 50,000 frames of none: padded to the
  // tallest, the frames' rows would be 50 million indexes (200 MB); at
  // their own height they are the 1000 rows and a start a frame.
  constexpr int kTall = 1000;
  constexpr int kEmpty = 50000;
  std::string file;
  for (int r = 0; r < kTall; ++r) file += "x\n";
  for (int f = 0; f <= kEmpty; ++f) file += "%\n";
  MemoryByteSource source(file);
  TextReel reel;
  TextReelFacts facts;
  ASSERT_TRUE(ReadTextReel(source, "frames.txt", Framing(SeparatedPlayer("%")),
                           EncodingChoice::kAuto, reel, facts)
                  .ok());
  ASSERT_EQ(reel.frame_count(), kEmpty + 1);
  ASSERT_EQ(reel.height, kTall);
  EXPECT_LT(reel.frame_rows.StoredBytes(), std::size_t{1} << 20);
  ASSERT_EQ(reel.frame_rows.frame(0).size(), std::size_t{kTall});
  EXPECT_EQ(reel.rows[reel.frame_rows.frame(0)[kTall - 1]].text, "x");
  EXPECT_TRUE(reel.frame_rows.frame(1).empty());
  EXPECT_TRUE(reel.frame_rows.frame(kEmpty).empty());
  // Read padded, every frame is kTall rows, the empty frames' all row 0.
  EXPECT_EQ(reel.frame_rows.size(),
            static_cast<std::size_t>(kTall) * (kEmpty + 1));
  EXPECT_EQ(reel.rows[reel.frame_rows[kTall - 1]].text, "x");
  EXPECT_EQ(reel.frame_rows[kTall], 0u);
  EXPECT_EQ(reel.frame_rows[reel.frame_rows.size() - 1], 0u);
}

TEST(TextFrames, AFailedReadIsTheFramesFailure) {
  testing::ChunkedByteSource source("ab\ncd\n", 2);
  source.FailRead(2);
  TextReel reel;
  TextReelFacts facts;
  const Status status = ReadTextReel(source, "frames.txt", Framing(Player(1)),
                                     EncodingChoice::kAuto, reel, facts);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.error_number(), EIO);
  EXPECT_FALSE(source.open());
}

}  // namespace
}  // namespace textreel::text
