// The asciicast reader: events of both versions handed on with their times,
// the idle limit, the header's fields, lines split between reads, and each
// refusal and warning, against recordings written out here by hand.

#include "converter/recording/asciicast_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

#include "converter/byte_io.h"
#include "converter/recording/json_value.h"
#include "converter/recording/recording_events.h"
#include "tests/converter/recording_fixtures.h"
#include "tests/support/pty_session.h"

namespace textreel::recording {
namespace {

ReadOutcome ReadText(std::string_view text, IdleLimit idle = {},
                     std::size_t step = 1 << 20) {
  TrickleSource source(text, step);
  ReadOutcome read;
  read.status =
      ReadAsciicast(source, "x.cast", idle, read.consumer, read.warnings);
  return read;
}

constexpr std::string_view kV2Header =
    R"({"version": 2, "width": 80, "height": 24})"
    "\n";
constexpr std::string_view kV3Header =
    R"({"version": 3, "term": {"cols": 80, "rows": 24}})"
    "\n";

TEST(AsciicastReaderTest, HandsOnEventsOfBothVersionsWithTheirTimes) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> trace;
  };
  const Case cases[] = {
      {"v2 times from the start",
       std::string(kV2Header) +
           "[0.5, \"o\", \"ab\"]\n[1.25, \"r\", \"100x30\"]\n"
           "[2, \"m\", \"intro\"]\n[2, \"m\", \"\"]\n",
       {"o 500000 ab", "r 1250000 100x30", "m 2000000 intro", "m 2000000 "}},
      {"v3 intervals, comments and blank lines",
       std::string(kV3Header) +
           "# a comment\n[0.5, \"o\", \"a\"]\n\n[0.25, \"o\", \"b\"]\n"
           "#[9, \"o\", \"not an event\"]\n[1, \"x\", \"0\"]\n"
           "[0.125, \"o\", \"c\"]\n",
       {"o 500000 a", "o 750000 b", "o 1875000 c"}},
      {"input and exit events dropped",
       std::string(kV2Header) + "[1, \"i\", \"q\"]\n[2, \"x\", \"0\"]\n",
       {}},
      {"escapes decoded, CR LF line ends",
       std::string(R"({"version": 2, "width": 3, "height": 2})") + "\r\n" +
           R"([0, "o", "\u001b[1m\r\n\u00e9\ud83d\ude00\"\\"])" + "\r\n",
       {"o 0 \x1b[1m\r\n\xc3\xa9\xf0\x9f\x98\x80\"\\"}},
      {"a last line without its line end, whole",
       std::string(kV2Header) + "[1, \"o\", \"z\"]",
       {"o 1000000 z"}},
      {"only a header", std::string(kV2Header), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Whole, and a few bytes a read.
    for (const std::size_t step : {std::size_t{1} << 20, std::size_t{3}}) {
      const ReadOutcome read = ReadText(c.text, {}, step);
      ASSERT_TRUE(read.status.ok()) << read.status.Message();
      EXPECT_EQ(read.consumer.trace_, c.trace);
      EXPECT_EQ(read.warnings.unknown_codes, 0u);
      EXPECT_EQ(read.warnings.cut_line, 0u);
    }
  }
}

TEST(AsciicastReaderTest, ALineLongerThanABlockIsReadWhole) {
  const std::string data(200000, 'q');
  const ReadOutcome read = ReadText(std::string(kV2Header) + "[1, \"o\", \"" +
                                    data + "\"]\n" + "[2, \"o\", \"e\"]\n");
  ASSERT_TRUE(read.status.ok()) << read.status.Message();
  ASSERT_EQ(read.consumer.trace_.size(), 2u);
  EXPECT_EQ(read.consumer.trace_[0], "o 1000000 " + data);
  EXPECT_EQ(read.consumer.trace_[1], "o 2000000 e");
}

TEST(AsciicastReaderTest, TakesTheHeadersFields) {
  struct Case {
    const char* name;
    std::string line;
    RecordingHeader header;
  };
  const Case cases[] = {
      {"v2, all its fields",
       R"({"version": 2, "width": 120, "height": 40, "title": "demo",)"
       R"( "idle_time_limit": 1.5, "env": {"TERM": "xterm-256color"},)"
       R"( "theme": {"fg": "#d0d0d0", "bg": "#212121",)"
       R"( "palette": "#000000:#aa0000:#00aa00"}})",
       {2, 120, 40, "demo", "xterm-256color",
        RecordingTheme{"#d0d0d0", "#212121", {"#000000", "#aa0000", "#00aa00"}},
        1500000}},
      {"v3, its size and theme in term",
       R"({"version": 3, "term": {"cols": 1000, "rows": 1, "type": "xterm",)"
       R"( "theme": {"fg": "#ffffff", "bg": "#000000", "palette": "#111111"}}})",
       {3, 1000, 1, "", "xterm",
        RecordingTheme{"#ffffff", "#000000", {"#111111"}}, std::nullopt}},
      {"v2, its size alone",
       R"({"version": 2, "width": 8, "height": 2, "title": 5})",
       {2, 8, 2, "", "", std::nullopt, std::nullopt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadOutcome read = ReadText(c.line + "\n");
    ASSERT_TRUE(read.status.ok()) << read.status.Message();
    const RecordingHeader& got = read.consumer.header_;
    EXPECT_EQ(got.version, c.header.version);
    EXPECT_EQ(got.columns, c.header.columns);
    EXPECT_EQ(got.rows, c.header.rows);
    EXPECT_EQ(got.title, c.header.title);
    EXPECT_EQ(got.terminal_type, c.header.terminal_type);
    EXPECT_EQ(got.idle_time_limit, c.header.idle_time_limit);
    ASSERT_EQ(got.theme.has_value(), c.header.theme.has_value());
    if (got.theme) {
      EXPECT_EQ(got.theme->foreground, c.header.theme->foreground);
      EXPECT_EQ(got.theme->background, c.header.theme->background);
      EXPECT_EQ(got.theme->palette, c.header.theme->palette);
    }
  }
}

TEST(AsciicastReaderTest, CutsPausesToTheIdleLimit) {
  // Pauses of 0.5 s, 10 s and 2 s.
  const std::string events =
      "[0.5, \"o\", \"a\"]\n[10.5, \"o\", \"b\"]\n[12.5, \"o\", \"c\"]\n";
  const std::string with_limit =
      R"({"version": 2, "width": 8, "height": 2, "idle_time_limit": 1})"
      "\n" +
      events;
  struct Case {
    const char* name;
    std::string text;
    IdleLimit idle;
    std::vector<std::string> trace;
  };
  const Case cases[] = {
      {"the header's limit",
       with_limit,
       {},
       {"o 500000 a", "o 1500000 b", "o 2500000 c"}},
      {"none keeps every pause",
       with_limit,
       {IdleLimit::Kind::kNone, 0},
       {"o 500000 a", "o 10500000 b", "o 12500000 c"}},
      {"a limit given over the header's",
       with_limit,
       {IdleLimit::Kind::kLimit, 3000000},
       {"o 500000 a", "o 3500000 b", "o 5500000 c"}},
      {"no limit in the header",
       std::string(kV2Header) + events,
       {},
       {"o 500000 a", "o 10500000 b", "o 12500000 c"}},
      {"a limit of zero",
       std::string(kV2Header) + events,
       {IdleLimit::Kind::kLimit, 0},
       {"o 0 abc"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadOutcome read = ReadText(c.text, c.idle);
    ASSERT_TRUE(read.status.ok()) << read.status.Message();
    EXPECT_EQ(read.consumer.trace_, c.trace);
  }
}

TEST(AsciicastReaderTest, TakesWhatItCanAndCountsTheRest) {
  // Times going back in v2, and a negative interval in v3, are taken at
  // the time before.
  const ReadOutcome back = ReadText(std::string(kV2Header) +
                                    "[2, \"o\", \"a\"]\n[1, \"o\", \"b\"]\n"
                                    "[3, \"o\", \"c\"]\n[0, \"o\", \"d\"]\n");
  ASSERT_TRUE(back.status.ok()) << back.status.Message();
  EXPECT_EQ(back.consumer.trace_,
            (std::vector<std::string>{"o 2000000 ab", "o 3000000 cd"}));
  EXPECT_EQ(back.warnings.times_backwards, 2u);
  EXPECT_EQ(back.warnings.first_backwards_line, 3u);

  const ReadOutcome negative =
      ReadText(std::string(kV3Header) +
               "[1, \"o\", \"a\"]\n[-0.5, \"o\", \"b\"]\n"
               "[0.5, \"o\", \"c\"]\n");
  ASSERT_TRUE(negative.status.ok());
  EXPECT_EQ(negative.consumer.trace_,
            (std::vector<std::string>{"o 1000000 ab", "o 1500000 c"}));
  EXPECT_EQ(negative.warnings.times_backwards, 1u);

  // Unknown codes are dropped and counted.
  const ReadOutcome unknown = ReadText(std::string(kV2Header) +
                                       "[1, \"q\", \"a\"]\n[2, \"o\", \"b\"]\n"
                                       "[3, \"zz\", \"c\"]\n");
  ASSERT_TRUE(unknown.status.ok());
  EXPECT_EQ(unknown.consumer.trace_, std::vector<std::string>{"o 2000000 b"});
  EXPECT_EQ(unknown.warnings.unknown_codes, 2u);
  EXPECT_EQ(unknown.warnings.first_unknown_code, "q");

  // A last line cut off while it was written: the events before it stay.
  const ReadOutcome cut =
      ReadText(std::string(kV2Header) + "[1, \"o\", \"a\"]\n[2, \"o\", \"b");
  ASSERT_TRUE(cut.status.ok()) << cut.status.Message();
  EXPECT_EQ(cut.consumer.trace_, std::vector<std::string>{"o 1000000 a"});
  EXPECT_EQ(cut.warnings.cut_line, 3u);

  RecordingWarnings all;
  all.cut_line = 3;
  all.times_backwards = 2;
  all.first_backwards_line = 5;
  all.unknown_codes = 1;
  all.first_unknown_code = "q";
  EXPECT_EQ(RecordingWarningMessages(all, "x.cast"),
            (std::vector<std::string>{
                "recording \"x.cast\": line 3 is cut off; the events before "
                "it are kept",
                "recording \"x.cast\": 2 events go back in time (the first "
                "on line 5); taken at the time before",
                "recording \"x.cast\": 1 event of an unknown code ignored "
                "(the first \"q\")"}));
  EXPECT_TRUE(RecordingWarningMessages({}, "x.cast").empty());
}

TEST(AsciicastReaderTest, RefusesWhatIsNoRecording) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::string head = "cannot read recording \"x.cast\": ";
  const Case cases[] = {
      {"an empty file", "", head + "line 1: no header"},
      {"a header that is not JSON", "{version: 2}\n",
       head + "line 1: a member's name missing at column 2"},
      {"a header that is an array", "[2]\n",
       head + "line 1: the header is not a JSON object"},
      {"version 1",
       R"({"version": 1, "width": 8, "height": 2})"
       "\n",
       head + "line 1: the header's version is not 2 or 3"},
      {"no width",
       R"({"version": 2, "height": 2})"
       "\n",
       head + "line 1: the header has no width"},
      {"a width past 1000",
       R"({"version": 2, "width": 1001, "height": 2})"
       "\n",
       head + "line 1: the header's width is not a whole number from 1 to "
              "1000"},
      {"a height of zero",
       R"({"version": 2, "width": 8, "height": 0})"
       "\n",
       head + "line 1: the header's height is not a whole number from 1 to "
              "1000"},
      {"v3 sizes kept outside term",
       R"({"version": 3, "width": 8})"
       "\n",
       head + "line 1: the header has no term with cols and rows"},
      {"v3 rows past 1000",
       R"({"version": 3, "term": {"cols": 8, "rows": 5000}})"
       "\n",
       head + "line 1: the header's term rows is not a whole number from 1 "
              "to 1000"},
      {"an event line that is not JSON, then more",
       std::string(kV2Header) + "[1, \"o\", \"a\"]\n[2, \"o\" \"b\"]\n[3]\n",
       head + "line 3: ',' or ']' missing at column 9"},
      {"a comment in v2", std::string(kV2Header) + "# no\n",
       head + "line 2: unexpected character at column 1"},
      {"an event of two fields", std::string(kV2Header) + "[1, \"o\"]\n",
       head + "line 2: an event is not [number, string, string]"},
      {"a time given as a string",
       std::string(kV2Header) + "[\"1\", \"o\", \"a\"]\n",
       head + "line 2: an event is not [number, string, string]"},
      {"data that is a number", std::string(kV2Header) + "[1, \"o\", 5]\n",
       head + "line 2: an event is not [number, string, string]"},
      {"a time past any recording's",
       std::string(kV2Header) + "[1e300, \"o\", \"a\"]\n",
       head + "line 2: an event's time is out of range"},
      {"a resize without its x",
       std::string(kV2Header) + "[1, \"r\", \"80\"]\n",
       head + "line 2: a resize is not COLSxROWS, each from 1 to 1000"},
      {"a resize past 1000",
       std::string(kV2Header) + "[1, \"r\", \"80x1001\"]\n",
       head + "line 2: a resize is not COLSxROWS, each from 1 to 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadOutcome read = ReadText(c.text);
    EXPECT_FALSE(read.status.ok());
    EXPECT_EQ(read.status.Message(), c.message);
  }
}

TEST(AsciicastReaderTest, AFailingReadOrConsumerEndsTheReading) {
  class FailingSource : public MemoryByteSource {
   public:
    using MemoryByteSource::MemoryByteSource;
    ReadResult Read(char*, std::size_t) override { return {0, EIO}; }
  };
  FailingSource source(kV2Header);
  TraceConsumer consumer;
  RecordingWarnings warnings;
  const Status status = ReadAsciicast(source, "x.cast", {}, consumer, warnings);
  EXPECT_EQ(status.Message(),
            "cannot read recording \"x.cast\": Input/output error");

  class StopAtMarker : public TraceConsumer {
   public:
    Status Marker(Microseconds, std::string_view) override {
      return Status::Rejected("cannot convert", "x.cast", "stop");
    }
  };
  const std::string recording =
      std::string(kV2Header) + "[1, \"m\", \"\"]\n[2, \"o\", \"a\"]\n";
  MemoryByteSource text(recording);
  StopAtMarker stopping;
  EXPECT_EQ(ReadAsciicast(text, "x.cast", {}, stopping, warnings).Message(),
            "cannot convert \"x.cast\": stop");
  EXPECT_TRUE(stopping.trace_.empty());
}

TEST(AsciicastReaderTest, FindsARecordingFromItsFirstLine) {
  struct Case {
    std::string head;
    bool recording;
  };
  const Case cases[] = {
      {std::string(kV2Header) + "[0, \"o\", \"a\"]\n", true},
      {std::string(kV3Header), true},
      {"{\"version\": 3}\r\n", true},
      {"{\"version\": 4, \"width\": 8}\n", false},
      {"{\"version\": \"2\"}\n", false},
      // A first line longer than the bytes looked at.
      {"{\"version\": 2", false},
      {"[2]\n", false},
      {"hello\n", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.head);
    EXPECT_EQ(LooksLikeAsciicast(c.head), c.recording);
  }
}

TEST(AsciicastReaderTest, ReadsSessionsRecordedHere) {
  // A coloured line, UTF-8 and a control character, a pause, a resize and
  // a full-screen program's alternate screen.
  testing::PtyRun run;
  run.argv = {"sh", "-c",
              "printf 'one \\033[1;31mr\\303\\251d\\033[0m\\001\\n'; "
              "sleep 0.5; printf '\\033[?1049h\\033[Htwo\\033[?1049l'"};
  run.columns = 90;
  run.rows = 25;
  run.resize_after = "d";
  run.resized_columns = 70;
  run.resized_rows = 15;
  const std::string output =
      "one \x1b[1;31mr\xc3\xa9"
      "d\x1b[0m\x01\r\n"
      "\x1b[?1049h\x1b[Htwo\x1b[?1049l";
  const testing::PtySession session = testing::RunUnderPty(run);
  ASSERT_TRUE(session.succeeded);
  for (const int version : {2, 3}) {
    SCOPED_TRACE(version);
    const ReadOutcome read =
        ReadText(testing::RecordAsciicast(session, run, version),
                 {IdleLimit::Kind::kNone, 0});
    ASSERT_TRUE(read.status.ok()) << read.status.Message();
    EXPECT_EQ(read.consumer.header_.columns, 90);
    EXPECT_EQ(read.consumer.header_.rows, 25);
    EXPECT_EQ(read.consumer.header_.terminal_type, "xterm-256color");
    // The output whole, the resize after the first line, the times never
    // going back, and the half second's sleep kept.
    const SessionSummary summary =
        Summarize(read.consumer.trace_, "one", "two");
    EXPECT_EQ(summary.shown, output);
    EXPECT_TRUE(summary.in_time_order);
    EXPECT_EQ(summary.resizes, std::vector<std::string>{"70x15"});
    ASSERT_EQ(summary.shown_at_resizes.size(), 1u);
    EXPECT_GE(summary.shown_at_resizes[0], output.find('d'));
    EXPECT_LE(summary.shown_at_resizes[0], output.find("two"));
    EXPECT_GE(summary.second_at - summary.first_at, 450000);
  }
}

TEST(JsonValueTest, ReadsValuesAndRefusesMalformedOnes) {
  JsonValue value;
  std::string reason;
  ASSERT_TRUE(ReadJson(
      R"( {"a": [1, -2.5e1, true, false, null], "b": {"c": "\t\/"}, "a": 0} )",
      value, reason))
      << reason;
  ASSERT_EQ(value.kind, JsonValue::Kind::kObject);
  // The last member of a name is the one taken.
  ASSERT_NE(value.Member("a"), nullptr);
  EXPECT_EQ(value.Member("a")->number, 0);
  const JsonValue& array = value.items[0];
  ASSERT_EQ(array.items.size(), 5u);
  EXPECT_EQ(array.items[1].number, -25);
  EXPECT_TRUE(array.items[2].boolean);
  EXPECT_EQ(array.items[4].kind, JsonValue::Kind::kNull);
  EXPECT_EQ(value.Member("b")->Member("c")->text, "\t/");
  EXPECT_EQ(value.Member("z"), nullptr);

  // Lone surrogates become U+FFFD; raw bytes pass as they are.
  ASSERT_TRUE(ReadJson(R"("\ud800x\udc00\ud83d")", value, reason));
  EXPECT_EQ(value.text, "\xef\xbf\xbdx\xef\xbf\xbd\xef\xbf\xbd");
  ASSERT_TRUE(ReadJson("\"\xff\xc3\"", value, reason));
  EXPECT_EQ(value.text, "\xff\xc3");

  struct Bad {
    std::string line;
    std::string reason;
  };
  const Bad bad[] = {
      {"", "a value missing at column 1"},
      {"[1,]", "unexpected character at column 4"},
      {"01", "a leading zero at column 2"},
      {"1.", "a digit missing at column 3"},
      {"-", "unexpected character at column 2"},
      {"\"a", "a string not closed at column 3"},
      {"\"a\tb\"", "a control character in a string at column 3"},
      {R"("\x")", "a bad escape at column 3"},
      {R"("\u12")", "a short \\u escape at column 4"},
      {"{\"a\" 1}", "':' missing at column 6"},
      {"[1] [2]", "text after the value at column 5"},
      {"tru", "unexpected character at column 1"},
      {std::string(100, '['), "nesting too deep at column 65"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    EXPECT_FALSE(ReadJson(b.line, value, reason));
    EXPECT_EQ(reason, b.reason);
  }
}

}  // namespace
}  // namespace textreel::recording
