#include "converter/reading/framing_guess.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "converter/byte_io.h"

namespace textreel {
namespace {

using Frame = std::vector<std::string>;

// The stand-ins' frames, each drawn for frame `f` of a film.

// A figure waving in place on the ground: its arms go up and down.
Frame Waving(int f) {
  return {"   o", f % 2 == 0 ? "  \\|/" : "  -|-", "  / \\",
          "~~~~~~~~~~~~~~~~~~~~"};
}

// A figure walking right, a column a frame.
Frame Walking(int f) {
  const std::string at(static_cast<std::size_t>(f), ' ');
  return {at + " o", at + (f % 2 == 0 ? "/|\\" : "-|-"),
          at + (f % 2 == 0 ? "/ \\" : " |"), "~~~~~~~~~~~~~~~~~~~~"};
}

// A plant that grows a row a frame, its first frame two rows tall.
Frame Growing(int f) {
  Frame frame = {"   *"};
  for (int k = 0; k <= f; ++k) frame.push_back(k % 2 == 0 ? "  \\|" : "   |/");
  return frame;
}

// A clock in a box whose top rows never change, as wide as its rows.
Frame Clock(int f) {
  const std::string digit(1, static_cast<char>('0' + f % 10));
  return {"+----------+", "|  CLOCK   |",
          "+----------+", "|  12:0" + digit + "   |",
          "|          |", "+----------+"};
}

// A poem of a few lines, of its own height.
Frame Verse(int f) {
  const Frame verses[] = {{"Roses are red,", "violets are blue,"},
                          {"one line alone"},
                          {"and three lines", "to end", "the film with."}};
  return verses[f % 3];
}

// Prose: lines of many lengths that repeat nothing.
std::string Prose(int lines) {
  std::string text;
  for (int k = 0; k < lines; ++k) {
    text +=
        std::string(static_cast<std::size_t>(17 + k * 37 % 53), 'a' + k % 26);
    text += k % 7 == 6 ? "\n\n" : "\n";
  }
  return text;
}

// `count` frames drawn by `draw`, each padded with blank rows to `height`
// (none when 0), each after its `before` line and followed by its `after`
// line (none when empty): the file's lines.
std::string Film(int count, const std::function<Frame(int)>& draw,
                 std::size_t height = 0,
                 const std::function<std::string(int)>& before = nullptr,
                 const std::string& after = "") {
  std::string text;
  for (int f = 0; f < count; ++f) {
    if (before) text += before(f) + "\n";
    Frame frame = draw(f);
    if (frame.size() < height) frame.resize(height);
    for (const std::string& row : frame) text += row + "\n";
    if (!after.empty()) text += after + "\n";
  }
  return text;
}

// Each frame's count line: how many ticks it is shown.
std::string Ticks(int f) { return std::to_string(1 + f * 3 % 7); }

FramingGuess Guess(const std::string& bytes, int most = 1000) {
  MemoryByteSource memory(bytes);
  LineSource source(memory);
  EXPECT_TRUE(source.Open("frames.txt").ok());
  return GuessFraming(source, most);
}

struct GuessCase {
  const char* name;
  std::string file;
  FramingFound found;
  int lines_per_frame;
  bool count_line;
  const char* separator;  // null for fixed framing
  std::int64_t skip_lines;
  int most = 1000;
};

// Each stand-in is framed the way it was made.
TEST(GuessFraming, FramesEachKindOfFileTheWayItWasMade) {
  const std::string clock = Film(5, Clock);
  const std::vector<GuessCase> cases = {
      {"a header giving the height", "4\n" + Film(6, Walking),
       FramingFound::kHeader, 4, false, nullptr, 1},
      {"a header giving the rows, count lines after it",
       "4\n" + Film(4, Walking, 0, Ticks), FramingFound::kHeader, 5, true,
       nullptr, 1},
      {"a header with a UTF-8 byte order mark",
       "\xEF\xBB\xBF"
       "4\n" +
           Film(3, Waving),
       FramingFound::kHeader, 4, false, nullptr, 1},
      {"count lines", Film(6, Walking, 0, Ticks), FramingFound::kCountLines, 5,
       true, nullptr, 0},
      {"count lines before frames whose rows are counts too",
       Film(
           4,
           [](int f) {
             return Frame{"  " + std::to_string(f), "-+-"};
           },
           0, Ticks),
       FramingFound::kCountLines, 3, true, nullptr, 0},
      {"% separators between frames of their own heights",
       Film(6, Verse, 0, nullptr, "%"), FramingFound::kSeparator, 25, false,
       "%", 0},
      {"a separator before each frame",
       Film(6, Verse, 0, [](int) { return std::string("====="); }),
       FramingFound::kSeparator, 25, false, "=====", 1},
      {"a rule between two frames only",
       "Roses are red,\nviolets are blue,\n-----\none line alone\n",
       FramingFound::kSeparator, 25, false, "-----", 0},
      {"frames padded with blank lines to a height", Film(6, Growing, 9),
       FramingFound::kPeriod, 9, false, nullptr, 0},
      {"a figure walking across", Film(6, Walking), FramingFound::kPeriod, 4,
       false, nullptr, 0},
      {"two frames only", Film(2, Waving), FramingFound::kPeriod, 4, false,
       nullptr, 0},
      {"frames whose first rows are alike, as wide as the rest", clock,
       FramingFound::kPeriod, 6, false, nullptr, 0},
      {"a file that cannot be framed", Prose(40), FramingFound::kWholeFile, 45,
       false, nullptr, 0},
      {"one that cannot be framed, taller than a frame", Prose(60),
       FramingFound::kWholeFile, 50, false, nullptr, 0, 50},
      {"one line", "just this\n", FramingFound::kWholeFile, 1, false, nullptr,
       0},
      {"an empty file", "", FramingFound::kNoLines, 25, false, nullptr, 0},
  };
  for (const GuessCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FramingGuess guess = Guess(c.file, c.most);
    EXPECT_EQ(guess.found, c.found);
    EXPECT_EQ(guess.separated, c.separator != nullptr);
    if (c.separator != nullptr) {
      EXPECT_EQ(guess.separator.view(), c.separator);
    } else {
      EXPECT_EQ(guess.lines_per_frame, c.lines_per_frame);
    }
    EXPECT_EQ(guess.count_line, c.count_line);
    EXPECT_EQ(guess.skip_lines, c.skip_lines);
  }
}

// Look-alikes of a rule that must not win: each names the fault.
TEST(GuessFraming, TakesNoLookAlikeForARule) {
  const struct {
    const char* name;
    std::string file;
    FramingFound not_found;
  } cases[] = {
      // The count rule would take the header for the first count line.
      {"a first number that begins count lines is no header",
       Film(5, Waving, 0, [](int) { return std::string("2"); }),
       FramingFound::kHeader},
      // Every line a number: a list, not a film with counts.
      {"a list of numbers holds no count lines", "1\n2\n3\n4\n5\n6\n7\n8\n",
       FramingFound::kCountLines},
      // The ground under the figure repeats between blocks of lines, but
      // is as wide as they are.
      {"a row as wide as the frame is no separator", Film(6, Waving),
       FramingFound::kSeparator},
      // A one-off short line in a picture.
      {"a short line standing once, not a rule", "  /\\\n /  \\\n/_!_\n\\__/\n",
       FramingFound::kSeparator},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NE(Guess(c.file).found, c.not_found);
  }
}

// The lines past the look are counted: a header divides the whole file
// or is no header.
TEST(GuessFraming, CountsTheLinesPastTheLook) {
  const int frames = static_cast<int>(kLookLines / 4) + 10;
  const std::string file = "4\n" + Film(frames, Waving);
  const FramingGuess whole = Guess(file);
  EXPECT_EQ(whole.line_count, 1 + 4 * frames);
  EXPECT_EQ(whole.found, FramingFound::kHeader);
  const FramingGuess longer = Guess(file + "~\n");
  EXPECT_EQ(longer.line_count, 2 + 4 * frames);
  EXPECT_EQ(longer.found, FramingFound::kPeriod);
  EXPECT_EQ(longer.lines_per_frame, 4);
}

TEST(UseGuess, SetsTheFramingAndKeepsTheRest) {
  ConversionSettings settings;
  settings.first_frame = 3;
  FramingGuess guess = Guess(Film(6, Verse, 0, nullptr, "%"));
  UseGuess(guess, settings);
  EXPECT_TRUE(settings.separated);
  EXPECT_EQ(settings.separator.view(), "%");
  EXPECT_EQ(settings.first_frame, 3);
  // Nothing to frame: the settings stand.
  ConversionSettings untouched;
  untouched.lines_per_frame = 7;
  UseGuess(Guess(""), untouched);
  EXPECT_EQ(untouched.lines_per_frame, 7);
}

TEST(HeightsThatDivide, NamesTheNearestBelowAndAbove) {
  const struct {
    std::int64_t lines;
    int lines_per_frame;
    int most;
    int shorter;
    int longer;
  } cases[] = {
      {40, 25, 50, 20, 40},   // 40 = 2 x 20 = 1 x 40
      {415, 25, 50, 5, 0},    // 415 = 5 x 83, and 83 is past 50
      {83, 25, 1000, 0, 83},  // a prime: only itself
      {7, 2, 50, 0, 7},      {3, 2, 50, 0, 3},
      {1, 25, 50, 0, 0},  // 1 line: frames of 1 line are no hint
      {0, 25, 50, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    const DividingHeights heights =
        HeightsThatDivide(c.lines, c.lines_per_frame, c.most);
    EXPECT_EQ(heights.shorter, c.shorter);
    EXPECT_EQ(heights.longer, c.longer);
  }
}

}  // namespace
}  // namespace textreel
