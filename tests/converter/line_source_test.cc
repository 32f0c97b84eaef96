#include "converter/reading/line_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "converter/classic/survey.h"
#include "tests/converter/test_support.h"

namespace textreel {
namespace {

using testing::Bytes;
using testing::ChunkedByteSource;

std::vector<std::string> ReadAllLines(ByteSource& bytes) {
  LineSource source(bytes);
  EXPECT_TRUE(source.Open("frames.txt").ok());
  std::vector<std::string> lines;
  LineText line;
  while (!source.AtEnd()) {
    source.ReadLine(line);
    lines.emplace_back(line.view());
  }
  EXPECT_TRUE(source.status().ok());
  return lines;
}

struct LineCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

// Every case runs with reads of 1, 2, 3 and 65536 bytes, so that each
// refill of the buffer lands between a CR and its LF somewhere.
TEST(ReadLine, FollowsTheLineRulesWhereverTheBufferEnds) {
  const std::string long_line(300, 'q');
  const std::vector<LineCase> cases = {
      {"CR LF ends a line", Bytes("ab\r\ncd\r\n"), {"ab", "cd"}},
      {"CR alone ends a line", Bytes("ab\rcd\r"), {"ab", "cd"}},
      {"CR and CR LF mixed", Bytes("ab\rcd\r\n"), {"ab", "cd"}},
      {"LF alone ends a line", Bytes("ab\ncd\n"), {"ab", "cd"}},
      {"LF then CR is two line ends", Bytes("ab\n\rcd"), {"ab", "", "cd"}},
      {"an empty line is a line", Bytes("ab\r\n\r\n"), {"ab", ""}},
      {"empty lines at the end", Bytes("\n\n\n"), {"", "", ""}},
      {"a last line without a line end", Bytes("ab"), {"ab"}},
      {"0x1A after the last line end", Bytes("ab\r\n\x1A"), {"ab"}},
      {"0x1A inside a line ends the data",
       Bytes("ab\x1A"
             "cd\r\n"),
       {"ab"}},
      {"0x1A right after a CR", Bytes("ab\r\x1A\ncd"), {"ab"}},
      {"an empty file", Bytes(""), {}},
      {"0x1A as the first byte",
       Bytes("\x1A"
             "ab\r\n"),
       {}},
      {"a long line keeps its first 255 bytes",
       long_line + Bytes("\r\nxy\r\n"),
       {std::string(255, 'q'), "xy"}},
      {"exactly 255 bytes, then its line end",
       std::string(255, 'r') + Bytes("\r\nz"),
       {std::string(255, 'r'), "z"}},
      {"a long line ended by 0x1A",
       long_line + Bytes("\x1A"
                         "more"),
       {std::string(255, 'q')}},
      {"TAB, NUL and high bytes are ordinary",
       Bytes("a\tb\0c\xA7\xE4\xFF\r\n"),
       {Bytes("a\tb\0c\xA7\xE4\xFF")}},
  };
  for (const LineCase& c : cases) {
    for (std::size_t chunk : {1u, 2u, 3u, 65536u}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", reads of " << chunk);
      ChunkedByteSource bytes(c.bytes, chunk);
      EXPECT_EQ(ReadAllLines(bytes), c.lines);
    }
  }
}

TEST(ReadLine, LinesCrossTheReadBuffer) {
  // Lines of 37 bytes straddle every 64 KiB refill at a different offset.
  std::string file;
  for (int i = 0; i < 5000; ++i) file += std::string(35, 'a' + i % 26) + "\r\n";
  MemoryByteSource bytes(file);
  const std::vector<std::string> lines = ReadAllLines(bytes);
  ASSERT_EQ(lines.size(), 5000u);
  for (int i = 0; i < 5000; ++i) {
    ASSERT_EQ(lines[i], std::string(35, 'a' + i % 26)) << "line " << i + 1;
  }
}

struct SurveyCase {
  const char* name;
  std::string bytes;
  int lines_per_frame;
  std::int64_t line_count;
  int frame_width;
  std::vector<std::string> rows;  // FrameStore rows 1..lines_per_frame
};

TEST(SurveyPass, CountsLinesFindsTheWidthAndPadsTheFirstFrame) {
  const std::vector<SurveyCase> cases = {
      {"two lines", Bytes("ab\r\ncd\r\n"), 2, 2, 2, {"ab", "cd"}},
      {"a TAB is one column",
       Bytes("a\tb\r\nabcd\r\n"),
       2,
       2,
       4,
       {"a\tb ", "abcd"}},
      {"a later line sets the width",
       Bytes("a\nb\nlonger line\n"),
       2,
       3,
       11,
       {"a          ", "b          "}},
      {"no lines", Bytes(""), 2, 0, 0, {"", ""}},
      {"only 0x1A", Bytes("\x1A"), 1, 0, 0, {""}},
      {"fewer lines than a frame", Bytes("xy\n"), 3, 1, 2, {"xy", "  ", "  "}},
      {"lines as wide as a line can be",
       std::string(255, 'w') + "\nv",
       2,
       2,
       255,
       {std::string(255, 'w'), "v" + std::string(254, ' ')}},
  };
  for (const SurveyCase& c : cases) {
    SCOPED_TRACE(c.name);
    FrameStore store;
    MemoryByteSource bytes(c.bytes);
    LineSource source(bytes);
    ASSERT_TRUE(source.Open("frames.txt").ok());
    const LineTally survey = SurveyPass(source, c.lines_per_frame, store);
    EXPECT_EQ(survey.count, c.line_count);
    EXPECT_EQ(survey.longest, static_cast<std::size_t>(c.frame_width));
    for (int k = 1; k <= c.lines_per_frame; ++k) {
      EXPECT_EQ(store.row(k).view(), c.rows[k - 1]) << "row " << k;
    }
  }
}

TEST(SurveyPass, FillsTheLargestFrame) {
  std::string file;
  for (int k = 0; k < 50; ++k) file += std::string(100, '0' + k % 10) + "\r\n";
  FrameStore store;
  MemoryByteSource bytes(file);
  LineSource source(bytes);
  ASSERT_TRUE(source.Open("frames.txt").ok());
  const LineTally survey = SurveyPass(source, 50, store);
  EXPECT_EQ(survey.longest, 100u);
  for (int k = 1; k <= 50; ++k) {
    EXPECT_EQ(store.row(k).view(), std::string(100, '0' + (k - 1) % 10));
  }
}

// The survey counts lines 64 bytes at a time, with quicker rules for blocks
// whose line ends are all LF or all CR LF; files that run through every
// shape of block, and switch between them at any byte, must give the count
// and the width that reading them line by line gives.
TEST(SurveyPass, AgreesWithReadingLineByLine) {
  std::uint32_t state = 12345;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  static constexpr const char* kLineEnds[] = {"\n", "\r\n", "\r", "\n\r"};
  for (int file_number = 0; file_number < 300; ++file_number) {
    std::string file;
    const int segments = 1 + static_cast<int>(next(6));
    for (int segment = 0; segment < segments; ++segment) {
      // A run of lines with one kind of line end, or (kind 4) any kind.
      const std::uint32_t kind = next(5);
      const bool short_lines = next(2) == 0;
      const int lines = static_cast<int>(next(60));
      for (int line = 0; line < lines; ++line) {
        const std::uint32_t length = short_lines ? next(40) : next(320);
        file.append(length, static_cast<char>('a' + next(26)));
        file += kLineEnds[kind < 4 ? kind : next(4)];
      }
    }
    if (next(3) == 0)
      file.insert(next(static_cast<std::uint32_t>(file.size()) + 1), "\x1A");
    if (next(2) == 0) file += "tail";
    SCOPED_TRACE(::testing::Message() << "file " << file_number);

    MemoryByteSource line_bytes(file);
    const std::vector<std::string> lines = ReadAllLines(line_bytes);
    std::size_t widest = 0;
    for (const std::string& line : lines)
      widest = std::max(widest, line.size());

    FrameStore store;
    MemoryByteSource bytes(file);
    LineSource source(bytes);
    ASSERT_TRUE(source.Open("frames.txt").ok());
    const LineTally survey = SurveyPass(source, 1, store);
    EXPECT_EQ(survey.count, static_cast<std::int64_t>(lines.size()));
    EXPECT_EQ(survey.longest, widest);
  }
}

// A later pass may skip lines by the tally and begin at a line the survey
// marked. Over files of every kind of line end, switched at any byte, in
// reads of any size, skipping k lines and then reading must give line k
// (from 0) of reading line by line, and so must beginning at the mark
// before line k and skipping the rest.
TEST(LineSource, SkipsLinesAndBeginsAtMarksAsReadingLineByLine) {
  std::uint32_t state = 777;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  // Reads of 3 bytes end the first read inside the CR LF, and the second
  // ends the line to skip to.
  {
    ChunkedByteSource bytes(Bytes("ab\r\nc\nd\n"), 3);
    LineSource source(bytes);
    ASSERT_TRUE(source.Open("frames.txt").ok());
    EXPECT_EQ(source.SkipLines(2), 2);
    LineText line;
    source.ReadLine(line);
    EXPECT_EQ(line.view(), "d");
  }
  static constexpr const char* kLineEnds[] = {"\n", "\r\n", "\r", "\n\r"};
  for (int file_number = 0; file_number < 24; ++file_number) {
    std::string file;
    while (file.size() < 300 * 1024) {
      const std::uint32_t kind = next(5);
      const bool short_lines = next(3) != 0;
      for (int line = static_cast<int>(next(400)); line > 0; --line) {
        file.append(short_lines ? next(40) : next(400),
                    static_cast<char>('a' + next(26)));
        file += kLineEnds[kind < 4 ? kind : next(4)];
      }
    }
    if (next(2) == 0) file += "tail";
    MemoryByteSource line_bytes(file);
    const std::vector<std::string> lines = ReadAllLines(line_bytes);
    const auto count = static_cast<std::int64_t>(lines.size());

    LineMarks marks;
    FrameStore store;
    MemoryByteSource survey_bytes(file);
    LineSource survey_source(survey_bytes);
    ASSERT_TRUE(survey_source.Open("frames.txt").ok());
    SurveyPass(survey_source, 1, store, &marks);

    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7},
                                    std::size_t{4093}, std::size_t{1} << 20}) {
      for (const std::int64_t skip :
           {std::int64_t{0}, std::int64_t{1},
            static_cast<std::int64_t>(next(static_cast<std::uint32_t>(count))),
            count - 1, count, count + 3}) {
        SCOPED_TRACE(::testing::Message()
                     << "file " << file_number << ", reads of " << chunk
                     << ", skipping " << skip);
        const std::string expected =
            skip < count ? lines[static_cast<std::size_t>(skip)] : "";
        for (const bool from_mark : {false, true}) {
          ChunkedByteSource bytes(file, chunk);
          LineSource source(bytes);
          ASSERT_TRUE(source.Open("frames.txt").ok());
          std::int64_t skipped = 0;
          if (from_mark) {
            const LineMarks::Mark mark = marks.Before(skip);
            if (source.StartAt(mark.offset)) skipped = mark.line;
          }
          skipped += source.SkipLines(skip - skipped);
          EXPECT_EQ(skipped, std::min(skip, count));
          LineText line;
          if (!source.AtEnd()) source.ReadLine(line);
          EXPECT_EQ(line.view(), expected);
        }
      }
    }
  }
}

// The survey in parts, each on a thread of its own, must find what the
// survey in one pass finds, and its marks must each stand where a line
// begins; over files of every kind of line end, long lines, an end byte
// anywhere, with parts of a few hundred bytes.
TEST(SurveyPass, InPartsAgreesWithOnePass) {
  std::uint32_t state = 4242;
  const auto next = [&state](std::uint32_t bound) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % bound;
  };
  static constexpr const char* kLineEnds[] = {"\n", "\r\n", "\r", "\n\r"};
  for (int file_number = 0; file_number < 200; ++file_number) {
    std::string file;
    const std::uint32_t size = 1 + next(200000);
    while (file.size() < size) {
      const std::uint32_t kind = next(5);
      for (int line = static_cast<int>(next(80)); line > 0; --line) {
        file.append(next(4) == 0 ? next(600) : next(50),
                    static_cast<char>('a' + next(26)));
        file += kLineEnds[kind < 4 ? kind : next(4)];
      }
    }
    if (next(4) == 0) {
      file.insert(next(static_cast<std::uint32_t>(file.size()) + 1), "\x1A");
    }
    if (next(2) == 0) file += "tail";
    const int lines_per_frame = 1 + static_cast<int>(next(5));
    const int parts = 1 + static_cast<int>(next(9));
    const std::uint64_t least = 1 + next(20000);
    SCOPED_TRACE(::testing::Message() << "file " << file_number << ", " << parts
                                      << " parts of " << least);

    auto one_store = std::make_unique<FrameStore>();
    MemoryByteSource one_bytes(file);
    LineSource one(one_bytes);
    ASSERT_TRUE(one.Open("frames.txt").ok());
    const LineTally expected = SurveyPass(one, lines_per_frame, *one_store);

    auto store = std::make_unique<FrameStore>();
    MemoryByteSource bytes(file);
    LineSource source(bytes);
    ASSERT_TRUE(source.Open("frames.txt").ok());
    LineMarks marks;
    bool ended = false;
    int error_number = 0;
    internal::Workers workers(static_cast<std::size_t>(parts));
    const LineTally got =
        SurveyPassInParts(source, lines_per_frame, *store, marks, workers,
                          ended, error_number, least);
    EXPECT_EQ(error_number, 0);
    EXPECT_EQ(got.count, expected.count);
    EXPECT_EQ(got.longest, expected.longest);
    EXPECT_EQ(got.cut, expected.cut);
    EXPECT_EQ(got.first_cut, expected.first_cut);
    EXPECT_EQ(ended, one.ended_at_end_byte());
    for (int k = 1; k <= lines_per_frame; ++k) {
      EXPECT_EQ(store->row(k).view(), one_store->row(k).view());
    }

    MemoryByteSource line_bytes(file);
    const std::vector<std::string> lines = ReadAllLines(line_bytes);
    marks.ForEach([&](const LineMarks::Mark& mark) {
      // A mark at the end of the data stands before no line.
      if (mark.offset >= file.size()) return;
      MemoryByteSource mark_bytes(file);
      LineSource from_mark(mark_bytes);
      ASSERT_TRUE(from_mark.Open("frames.txt").ok());
      ASSERT_TRUE(from_mark.StartAt(mark.offset)) << "mark at " << mark.offset;
      ASSERT_LT(mark.line, static_cast<std::int64_t>(lines.size()));
      LineText line;
      from_mark.ReadLine(line);
      EXPECT_EQ(line.view(), lines[static_cast<std::size_t>(mark.line)]);
    });
  }
}

TEST(PadToWidth, PadsShortTextsAndLeavesLongerOnesAlone) {
  LineText text("ab");
  PadToWidth(text, 5);
  EXPECT_EQ(text.view(), "ab   ");
  PadToWidth(text, 3);
  EXPECT_EQ(text.view(), "ab   ");
  LineText empty;
  PadToWidth(empty, 0);
  EXPECT_EQ(empty.view(), "");
}

TEST(LineSource, AReadFailureEndsThePassAndIsKept) {
  // A source that fails for ever would hang a pass that waits for the end.
  ChunkedByteSource bytes(Bytes("ab\r\ncd\r\nef\r\n"), 4);
  bytes.FailRead(2);
  LineSource source(bytes);
  ASSERT_TRUE(source.Open("frames.txt").ok());
  FrameStore store;
  const LineTally survey = SurveyPass(source, 2, store);
  EXPECT_EQ(survey.count, 1);
  ASSERT_FALSE(source.status().ok());
  EXPECT_EQ(source.status().error_number(), EIO);
  EXPECT_EQ(source.status().path(), "frames.txt");
  EXPECT_TRUE(source.AtEnd());
  // Rewinding starts a clean pass.
  ASSERT_TRUE(source.Rewind().ok());
  EXPECT_EQ(SurveyPass(source, 2, store).count, 3);
}

}  // namespace
}  // namespace textreel
