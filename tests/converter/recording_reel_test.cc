// A recording played into a reel, and a frame file played through a
// terminal: which screens become frames, how long each shows, where the
// chapters fall, and what the parser carries across lines not shown.

#include "converter/recording/recording_reel.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "converter/byte_io.h"
#include "converter/terminal/terminal_frames.h"
#include "converter/text/text_reel.h"

namespace textreel {
namespace {

using recording::Microseconds;
using recording::RecordingHeader;
using recording::RecordingReel;

constexpr Microseconds kSecond = 1'000'000;

// Frame f as text, its rows joined by '|', each row's trailing blanks
// left out as the reel leaves them.
std::string FrameText(const text::TextReel& reel, std::size_t f) {
  std::string out;
  const std::span<const std::uint32_t> rows = reel.frame_rows.frame(f);
  for (std::size_t r = 0; r < rows.size(); ++r) {
    if (r > 0) out += '|';
    out += reel.row(rows[r]).text;
  }
  return out;
}

std::vector<std::string> Frames(const text::TextReel& reel) {
  std::vector<std::string> frames;
  for (std::size_t f = 0; f < reel.durations.size(); ++f) {
    frames.push_back(FrameText(reel, f));
  }
  return frames;
}

RecordingHeader Header(int columns, int rows) {
  RecordingHeader header;
  header.version = 2;
  header.columns = columns;
  header.rows = rows;
  return header;
}

// One event of a recording: output, a resize ("COLSxROWS"), or a marker.
struct Event {
  double seconds;
  char code;
  std::string data;
};

text::TextReel Play(const RecordingHeader& header,
                    const std::vector<Event>& events,
                    recording::RecordingReelOptions options = {}) {
  text::TextReel reel;
  RecordingReel player(reel, options);
  EXPECT_TRUE(player.Begin(header).ok());
  for (const Event& event : events) {
    const auto time = static_cast<Microseconds>(event.seconds * kSecond);
    if (event.code == 'o') {
      EXPECT_TRUE(player.Output(time, event.data).ok());
    } else if (event.code == 'r') {
      const std::size_t x = event.data.find('x');
      EXPECT_TRUE(player
                      .Resize(time, std::stoi(event.data.substr(0, x)),
                              std::stoi(event.data.substr(x + 1)))
                      .ok());
    } else {
      EXPECT_TRUE(player.Marker(time, event.data).ok());
    }
  }
  player.Finish();
  return reel;
}

TEST(RecordingReel, TakesAFrameAnInstantThatChangesTheScreen) {
  const text::TextReel reel =
      Play(Header(10, 2), {{0.5, 'o', "a"},
                           {0.5, 'o', "b"},       // the same instant
                           {1.0, 'o', "\x1b[m"},  // changes nothing shown
                           {1.25, 'o', "\r\nc"},
                           {2.0, 'o', "\x1b[?25l"}});  // the cursor only
  EXPECT_EQ(Frames(reel), (std::vector<std::string>{"ab|", "ab|c", "ab|c"}));
  // The first frame shows from the start; the last to the end, and at
  // least a second.
  EXPECT_EQ(reel.durations, (std::vector<int>{1250, 750, 1000}));
  ASSERT_EQ(reel.cursors.size(), 3u);
  EXPECT_EQ(reel.cursors[0].column, 2);
  EXPECT_EQ(reel.cursors[1].row, 1);
  EXPECT_FALSE(reel.cursors[2].visible);
  EXPECT_EQ(reel.width, 10);
  EXPECT_EQ(reel.height, 2);
}

TEST(RecordingReel, FollowsRowsAsTheyScrollAndScreensAsTheyChange) {
  const text::TextReel reel =
      Play(Header(4, 3), {{0.0, 'o', "a\r\nb\r\nc"},
                          {1.0, 'o', "\r\nd"},
                          {2.0, 'o', "\x1b[2;4r\x1b[4;1H\r\ne"},  // a region
                          // The cursor keeps its place on the other screen.
                          {3.0, 'o', "\x1b[?1049hALT"},
                          {4.0, 'o', "\x1b[?1049l"},
                          {5.0, 'o', "\x1b[1;1H\x1b[Sf"}});
  EXPECT_EQ(Frames(reel),
            (std::vector<std::string>{"a|b|c", "b|c|d", "b|d|e", "|| ALT",
                                      "b|d|e", "f|e|"}));
}

TEST(RecordingReel, RoundsFrameStartsSoThatTheLengthDoesNotDrift) {
  // Frames 0.4 ms apart: each shows at least 1 ms, and the starts stay
  // those of the recording rounded, not a sum of rounded lengths.
  std::vector<Event> events;
  for (int k = 0; k < 10; ++k) {
    events.push_back({1.0 + k * 0.0004, 'o', std::string(1, 'a' + k)});
  }
  events.push_back({3.0, 'o', "!"});
  const text::TextReel reel = Play(Header(20, 1), events);
  ASSERT_EQ(reel.durations.size(), 11u);
  for (const int duration : reel.durations) EXPECT_GE(duration, 1);
  const int until_last =
      std::accumulate(reel.durations.begin(), reel.durations.end() - 1, 0);
  EXPECT_EQ(until_last, 3000);
}

TEST(RecordingReel, ShowsASynchronizedUpdateOnlyWhenItEnds) {
  const text::TextReel reel = Play(
      Header(8, 1), {{0.0, 'o', "old"},
                     {1.0, 'o', "\x1b[?2026h\x1b[2K\rne"},
                     {1.5, 'o', "w"},
                     {2.0, 'o', "\x1b[?2026l"},
                     // An update the recording never ends shows at its end.
                     {3.0, 'o', "\x1b[?2026h!"}});
  EXPECT_EQ(Frames(reel), (std::vector<std::string>{"old", "new", "new!"}));
  EXPECT_EQ(reel.durations[0], 2000);
}

TEST(RecordingReel, MarkersBecomeChaptersAtTheFrameShowingAtTheirTime) {
  const text::TextReel reel = Play(Header(8, 1), {{0.0, 'm', "start"},
                                                  {1.0, 'o', "a"},
                                                  {2.0, 'o', "b"},
                                                  {2.0, 'm', "with b"},
                                                  {2.5, 'm', ""},
                                                  {3.0, 'o', "c"}});
  ASSERT_EQ(reel.chapters.size(), 3u);
  EXPECT_EQ(reel.chapters[0].frame, 0);
  EXPECT_EQ(reel.chapters[0].label, "start");
  EXPECT_EQ(FrameText(reel, static_cast<std::size_t>(reel.chapters[1].frame)),
            "ab");
  EXPECT_EQ(reel.chapters[1].label, "with b");
  EXPECT_EQ(reel.chapters[2].frame, reel.chapters[1].frame);
}

TEST(RecordingReel, AMarkerLabelThatIsNoUtf8BecomesOneThatIs) {
  // A recording's strings reach the reel as their bytes stand; a chapter's
  // label is UTF-8, each invalid sequence one U+FFFD.
  const text::TextReel reel = Play(Header(8, 1), {{0.0, 'm',
                                                   "a\xC5"
                                                   "e\xFF\xE2\x82"},
                                                  {0.5, 'm', "caf\xC3\xA9"}});
  ASSERT_EQ(reel.chapters.size(), 2u);
  EXPECT_EQ(reel.chapters[0].label,
            "a\uFFFD"
            "e\uFFFD\uFFFD");
  EXPECT_EQ(reel.chapters[1].label, "caf\u00E9");
}

TEST(RecordingReel, AResizeChangesTheFramesFromThenOn) {
  const text::TextReel reel = Play(
      Header(4, 2), {{0.0, 'o', "abcd"}, {1.0, 'r', "6x3"}, {2.0, 'r', "2x1"}});
  ASSERT_EQ(reel.durations.size(), 3u);
  EXPECT_EQ(reel.frame_rows.frame(0).size(), 2u);
  EXPECT_EQ(reel.frame_rows.frame(1).size(), 3u);
  EXPECT_EQ(reel.frame_rows.frame(2).size(), 1u);
  EXPECT_EQ(reel.width, 6);
  EXPECT_EQ(reel.height, 3);
  EXPECT_EQ(FrameText(reel, 2).size(), 2u);
}

TEST(RecordingReel, TheThemeColoursThePaletteAndTheDefaults) {
  RecordingHeader header = Header(4, 1);
  header.theme = recording::RecordingTheme{
      "#d0d0d0", "#101010", {"#000000", "#ff2020", "not a colour"}};
  const text::TextReel reel =
      Play(header, {{0.0, 'o', "\x1b[31mr\x1b[32mg"}}, {0, 0, false});
  EXPECT_EQ(reel.colors.foreground, 0xD0D0D0u);
  EXPECT_EQ(reel.colors.background, 0x101010u);
  EXPECT_TRUE(reel.cursors.empty());
  const text::RowView row = reel.row(reel.frame_rows.frame(0)[0]);
  ASSERT_EQ(row.runs.size(), 2u);
  EXPECT_EQ(row.runs[0].style.foreground, 0xFF2020u);
  // A palette entry the theme does not spell as #rrggbb stays xterm's.
  EXPECT_EQ(row.runs[1].style.foreground, 0x00CD00u);
}

TEST(RecordingReel, KeepsTheFramesOfTheRangeWithTheirChapters) {
  recording::RecordingReelOptions options;
  options.first_frame = 2;
  options.last_frame = 3;
  const text::TextReel reel = Play(Header(3, 1),
                                   {{0.0, 'o', "a"},
                                    {1.0, 'm', "one"},
                                    {1.0, 'o', "\rb"},
                                    {2.0, 'o', "\rc"},
                                    {2.5, 'm', "two"},
                                    {3.0, 'r', "5x2"},
                                    {4.0, 'o', "\rd"},
                                    {4.0, 'm', "three"}},
                                   options);
  EXPECT_EQ(Frames(reel), (std::vector<std::string>{"b", "c"}));
  EXPECT_EQ(reel.durations, (std::vector<int>{1000, 1000}));
  ASSERT_EQ(reel.cursors.size(), 2u);
  // The screen of the frames kept, not the resize after them.
  EXPECT_EQ(reel.width, 3);
  EXPECT_EQ(reel.height, 1);
  ASSERT_EQ(reel.chapters.size(), 2u);
  EXPECT_EQ(reel.chapters[0].frame, 0);
  EXPECT_EQ(reel.chapters[0].label, "one");
  EXPECT_EQ(reel.chapters[1].frame, 1);
}

TEST(RecordingReel, ARecordingOfNoOutputIsOneBlankFrame) {
  const text::TextReel reel = Play(Header(3, 2), {});
  EXPECT_EQ(Frames(reel), (std::vector<std::string>{"|"}));
  EXPECT_EQ(reel.durations, (std::vector<int>{1000}));
}

// A frame file played through a terminal.
struct Played {
  text::TextReel reel;
  text::TextReelFacts facts;
};

Played PlayFile(std::string_view file, const ConversionSettings& settings,
                terminal::TerminalPlay play = {}) {
  MemoryByteSource source(file);
  Played played;
  terminal::Terminal::Counts counts;
  const Status status =
      terminal::PlayFrameFile(source, "art.txt", Framing(settings), play,
                              played.reel, played.facts, counts);
  EXPECT_TRUE(status.ok()) << status.Message();
  return played;
}

ConversionSettings SeparatedBy(std::string_view separator) {
  ConversionSettings settings;
  settings.separated = true;
  settings.separator.Assign(separator);
  return settings;
}

TEST(PlayFrameFile, CarriesTheParserAcrossLinesItDoesNotShow) {
  // A lone ESC on a header line, a colour sequence cut by a line end, a
  // separator between: each sequence still ends as one.
  ConversionSettings settings = SeparatedBy("%");
  settings.skip_lines = 2;
  const Played played =
      PlayFile("title\n\x1b\n[31mred\n%\nab\x1b[3\n2mgreen\n%\n", settings);
  const text::TextReel& reel = played.reel;
  EXPECT_EQ(Frames(reel), (std::vector<std::string>{"red|", "ab|green"}));
  const text::RowView red = reel.row(reel.frame_rows.frame(0)[0]);
  ASSERT_FALSE(red.runs.empty());
  EXPECT_EQ(red.runs[0].style.foreground, 0xCD0000u);
  const text::RowView green = reel.row(reel.frame_rows.frame(1)[1]);
  EXPECT_EQ(green.runs.back().style.foreground, 0x00CD00u);
  // The screen is the widest and tallest frame, in cells.
  EXPECT_EQ(reel.width, 5);
  EXPECT_EQ(reel.height, 2);
}

TEST(PlayFrameFile, ClearsBeforeEachFrameUnlessTheFramesAreKept) {
  ConversionSettings settings;
  settings.lines_per_frame = 2;
  settings.count_line = true;
  const std::string file = "3\nabc\n1\n\x1b[2;2Hx\n";
  const Played cleared = PlayFile(file, settings);
  EXPECT_EQ(Frames(cleared.reel), (std::vector<std::string>{"abc|", "| x"}));
  EXPECT_EQ(cleared.reel.durations, (std::vector<int>{3, 1}));
  EXPECT_EQ(cleared.facts.ticks, 4);
  const Played kept = PlayFile(file, settings, {true, 0, 0, false});
  EXPECT_EQ(Frames(kept.reel), (std::vector<std::string>{"abc|", "abc| x"}));
  // Frames before the range are played, for what they leave, not shown.
  settings.first_frame = 2;
  const Played from_two = PlayFile(file, settings, {true, 0, 0, true});
  EXPECT_EQ(Frames(from_two.reel), (std::vector<std::string>{"abc| x"}));
  ASSERT_EQ(from_two.reel.cursors.size(), 1u);
  EXPECT_EQ(from_two.reel.cursors[0].column, 2);
}

TEST(PlayFrameFile, TakesTheSizeItIsGiven) {
  ConversionSettings settings;
  settings.lines_per_frame = 1;
  // A line wider than the screen wraps, as on a terminal.
  const Played played = PlayFile("abcdef\n", settings, {false, 4, 2, false});
  EXPECT_EQ(Frames(played.reel), (std::vector<std::string>{"abcd|ef"}));
  EXPECT_EQ(played.reel.width, 4);
}

}  // namespace
}  // namespace textreel
