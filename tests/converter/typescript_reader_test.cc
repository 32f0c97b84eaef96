// The typescript reader: both timing forms, the first line's size, the
// input logged beside the output, each refusal and warning, against
// typescripts written here by hand and sessions recorded here by util-linux
// `script` under a pseudo-terminal of a size the test sets.

#include "converter/recording/typescript_reader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "converter/byte_io.h"
#include "converter/file_io.h"
#include "converter/recording/recording_events.h"
#include "tests/converter/recording_fixtures.h"
#include "tests/support/pty_session.h"
#include "tests/support/test_files.h"

namespace textreel::recording {
namespace {

// Runs the reader over two texts in memory and returns its status, what the consumer received and
// the warnings. The names "ts" and "t.tm" turn up in the messages that tests compare. The empty
// braces after the sources are the size to fall back on, whose default the tests expect to be 80
// by 24.
ReadOutcome ReadBoth(std::string_view typescript, std::string_view timing,
                     std::size_t step = 1 << 20, IdleLimit idle = {}) {
  TrickleSource typescript_source(typescript, step);
  TrickleSource timing_source(timing, step);
  ReadOutcome read;
  read.status =
      ReadTypescript({&typescript_source, "ts", &timing_source, "t.tm"}, {},
                     idle, read.consumer, read.warnings);
  return read;
}

// The size and terminal named here apply unless the timing file's own H lines name others. The
// line is not output, and the byte counts of the timing begin after its newline.
constexpr std::string_view kStarted =
    "Script started on 2026-01-01 10:00:00+00:00 [COMMAND=\"x\" "
    "TERM=\"xterm-256color\" TTY=\"/dev/pts/0\" COLUMNS=\"100\" "
    "LINES=\"30\"]\n";
// The closing line, with the newline before it, is not covered by the timing's counts, so none of
// it may reach a trace.
constexpr std::string_view kDone =
    "\nScript done on 2026-01-01 10:00:01+00:00 [COMMAND_EXIT_CODE=\"0\"]\n";

TEST(TypescriptReaderTest, ReadsBothTimingForms) {
  struct Case {
    const char* name;
    std::string typescript;
    std::string timing;
    int columns;
    int rows;
    std::string terminal;
    // What the consumer receives, in order: "o", the time in microseconds and the bytes for
    // output; "r", the time and columns x rows for a resize. Times are the running sum of the
    // delays.
    std::vector<std::string> trace;
  };
  // Twelve bytes: 2 for "ab", 8 for the colour sequence, c and the line end, 2 for "de". The first
  // case splits them as 2 + 8 + 2, with delays adding up to 0.5, 0.75 and 1.75 s.
  const std::string body = "ab\x1b[31mc\r\nde";
  const Case cases[] = {
      {"delay and bytes",
       std::string(kStarted) + body + std::string(kDone),
       "0.5 2\n0.25 8\n1.0 2\n",
       100,
       30,
       "xterm-256color",
       {"o 500000 ab", "o 750000 \x1b[31mc\r\n", "o 1750000 de"}},
      {"no first line: output from the first byte, the size given",
       body,
       "0.5 12\n",
       80,
       24,
       "",
       {"o 500000 " + body}},
      {"the advanced form, with a resize",
       std::string(kStarted) + body + std::string(kDone),
       "H 0.000000 START_TIME 2026-01-01 10:00:00+00:00\n"
       "H 0.000000 TERM screen\nH 0.000000 COLUMNS 120\n"
       "H 0.000000 LINES 40\nH 0.000000 OUTPUT_LOG ts\n"
       "O 0.5 2\nS 0.25 SIGWINCH ROWS=20 COLS=60\nO 0.25 10\n"
       "H 0.000000 DURATION 1.0\nH 0.000000 EXIT_CODE 0\n",
       120,
       40,
       "screen",
       {"o 500000 ab", "r 750000 60x20", "o 1000000 \x1b[31mc\r\nde"}},
      {"input logged in the same file is skipped",
       std::string(kStarted) + "hi\n" + "hi\r\ngot\r\n" + std::string(kDone),
       "H 0.0 OUTPUT_LOG io\nH 0.0 INPUT_LOG io\n"
       "I 0.25 3\nO 0.001 4\nO 0.002 5\n",
       100,
       30,
       "xterm-256color",
       {"o 251000 hi\r\n", "o 253000 got\r\n"}},
      {"input logged apart is not in the typescript",
       std::string(kStarted) + "hi\r\ngot\r\n" + std::string(kDone),
       "H 0.0 OUTPUT_LOG out\nH 0.0 INPUT_LOG in\n"
       "I 0.25 3\nO 0.001 4\nO 0.002 5\n",
       100,
       30,
       "xterm-256color",
       {"o 251000 hi\r\n", "o 253000 got\r\n"}},
      {"blank timing lines and CR LF line ends",
       std::string(kStarted) + body,
       "\n0.5 2\r\n\r\n0.5 10\r\n",
       100,
       30,
       "xterm-256color",
       {"o 500000 ab", "o 1000000 \x1b[31mc\r\nde"}},
      {"an empty timing file",
       std::string(kStarted) + body,
       "",
       100,
       30,
       "xterm-256color",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both steps must give the same result. A step of 3 is shorter than the first line and the
    // timing lines, so neither may be expected to arrive in one piece.
    for (const std::size_t step : {std::size_t{1} << 20, std::size_t{3}}) {
      const ReadOutcome read = ReadBoth(c.typescript, c.timing, step);
      ASSERT_TRUE(read.status.ok()) << read.status.Message();
      // The header comes exactly once, even when an empty timing file means that no event follows
      // it.
      EXPECT_EQ(read.consumer.begun_, 1);
      EXPECT_EQ(read.consumer.header_.columns, c.columns);
      EXPECT_EQ(read.consumer.header_.rows, c.rows);
      EXPECT_EQ(read.consumer.header_.terminal_type, c.terminal);
      EXPECT_EQ(read.consumer.trace_, c.trace);
      // Bytes are missing only when the timing asks for more than the typescript holds. Bytes left
      // over, such as the closing line or the whole body beside an empty timing file, give no
      // warning.
      EXPECT_EQ(read.warnings.bytes_missing, 0u);
      EXPECT_EQ(read.warnings.cut_line, 0u);
    }
  }
}

TEST(TypescriptReaderTest, TakesWhatItCanAndCountsTheRest) {
  // A typescript that ends before its timing: what there is is shown.
  const ReadOutcome short_read =
      ReadBoth(std::string(kStarted) + "abc", "1 2\n1 5\n");
  ASSERT_TRUE(short_read.status.ok());
  EXPECT_EQ(short_read.consumer.trace_,
            (std::vector<std::string>{"o 1000000 ab", "o 2000000 c"}));
  // The timing asks for 2 + 5 = 7 bytes and three are there, so four are missing.
  EXPECT_EQ(short_read.warnings.bytes_missing, 4u);

  // A last timing line cut off, a negative delay, a line of a kind no
  // reader knows (whose delay still counts), and pauses cut to an idle
  // limit of 2 s.
  const ReadOutcome odd =
      ReadBoth("abcdef", "O 1 1\nO -1 1\nX 5 9\nO 10 1\nO 1 1\nO 1", 1 << 20,
               {IdleLimit::Kind::kLimit, 2000000});
  // The delays count as 1, 0, 2, 2 and 1 s: the negative one adds nothing, so b joins a at 1 s,
  // and the 5 and 10 s are each cut to 2. Cutting their sum once would put c at 3 s instead of 5.
  // The 9 on the X line takes no bytes from the typescript.
  ASSERT_TRUE(odd.status.ok()) << odd.status.Message();
  EXPECT_EQ(
      odd.consumer.trace_,
      (std::vector<std::string>{"o 1000000 ab", "o 5000000 c", "o 6000000 d"}));
  EXPECT_EQ(odd.warnings.times_backwards, 1u);
  EXPECT_EQ(odd.warnings.first_backwards_line, 2u);
  EXPECT_EQ(odd.warnings.unknown_codes, 1u);
  EXPECT_EQ(odd.warnings.first_unknown_code, "X");
  EXPECT_EQ(odd.warnings.cut_line, 6u);

  // With one count set and the others left at zero, exactly one message may come out.
  RecordingWarnings missing;
  missing.bytes_missing = 4;
  EXPECT_EQ(RecordingWarningMessages(missing, "ts"),
            std::vector<std::string>{"recording \"ts\": ends 4 bytes before "
                                     "its timing; the bytes before are kept"});
}

TEST(TypescriptReaderTest, RefusesATimingFileItCannotRead) {
  struct Case {
    const char* name;
    std::string timing;
    std::string reason;
  };
  const Case cases[] = {
      {"words", "hello world\n", "line 1: no delay in seconds"},
      {"no count", "0.5\n1 1\n", "line 1: no count of bytes after the delay"},
      {"a count that is no number", "0.5 2x\n",
       "line 1: no count of bytes after the delay"},
      {"more after the count", "0.5 2 3\n",
       "line 1: no count of bytes after the delay"},
      {"a delay in hexadecimal", "0x10 2\n", "line 1: no delay in seconds"},
      {"a delay past any session's", "1e300 2\n",
       "line 1: no delay in seconds"},
      {"the forms mixed", "O 0.5 1\n0.5 1\n",
       "line 2: a line of the advanced form without its kind"},
      {"a resize without its size", "S 0.1 SIGWINCH ROWS=20\n",
       "line 1: a resize without ROWS and COLS, each from 1 to 1000"},
      {"a resize past 1000", "S 0.1 SIGWINCH ROWS=20 COLS=1001\n",
       "line 1: a resize without ROWS and COLS, each from 1 to 1000"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ReadOutcome read = ReadBoth("abcdef", c.timing);
    EXPECT_EQ(read.status.Message(),
              "cannot read timing file \"t.tm\": " + c.reason);
  }
}

TEST(TypescriptReaderTest, FindsATypescriptFromItsFirstLine) {
  EXPECT_TRUE(LooksLikeTypescript(kStarted));
  // The opening words alone, without the rest of the line, are not enough.
  EXPECT_FALSE(LooksLikeTypescript("Script started"));
  EXPECT_FALSE(LooksLikeTypescript("{\"version\": 2}\n"));
}

TEST(TypescriptReaderTest, ReadsSessionsRecordedHere) {
  // The shell returns a status other than zero when it cannot find the program, and the test is
  // then skipped instead of failing.
  if (std::system("script --version > /dev/null 2>&1") != 0) {
    GTEST_SKIP() << "util-linux script is not installed";
  }
  // The command's output, as the pseudo-terminal turns its line ends.
  const std::string command =
      "printf 'one\\033[1;31m red\\033[0m\\n'; sleep 0.5; printf 'two\\n'";
  const std::string output = "one\x1b[1;31m red\x1b[0m\r\ntwo\r\n";
  struct Case {
    const char* name;
    std::vector<std::string> options;
    bool resize;
  };
  const Case cases[] = {
      {"delay and bytes", {"-T", "timing", "typescript"}, false},
      {"the advanced form, resized",
       {"-m", "advanced", "-T", "timing", "typescript"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so that no files of the earlier session are in the way. The file
    // names in the options are relative and land here because the run starts in this folder.
    testing::TemporaryFolder folder;
    testing::PtyRun run;
    run.argv = {"script", "-q"};
    run.argv.insert(run.argv.end(), c.options.begin(), c.options.end());
    run.argv.insert(run.argv.end(), {"-c", command});
    run.folder = folder.path();
    run.columns = 100;
    run.rows = 30;
    if (c.resize) {
      // The resize waits for "red" in the output, and the half second's sleep that follows leaves
      // time for it to be recorded before "two".
      run.resize_after = "red";
      run.resized_columns = 60;
      run.resized_rows = 20;
    }
    ASSERT_TRUE(testing::RunUnderPty(run).succeeded);
    FileByteSource typescript;
    FileByteSource timing;
    const std::string typescript_path = folder.Path("typescript");
    const std::string timing_path = folder.Path("timing");
    TraceConsumer consumer;
    RecordingWarnings warnings;
    // The 50 by 10 given here differs from the terminal's 100 by 30, so the size checks below fail
    // if the recorded size is not used.
    const Status status = ReadTypescript(
        {&typescript, typescript_path, &timing, timing_path}, {50, 10},
        {IdleLimit::Kind::kNone, 0}, consumer, warnings);
    ASSERT_TRUE(status.ok()) << status.Message();
    EXPECT_EQ(consumer.header_.columns, 100);
    EXPECT_EQ(consumer.header_.rows, 30);
    EXPECT_EQ(consumer.header_.terminal_type, "xterm-256color");
    EXPECT_EQ(warnings.bytes_missing, 0u);
    EXPECT_EQ(warnings.unknown_codes, 0u);
    // The output whole and in order, the times never going back, the
    // resize between the two lines, and the half second's sleep kept.
    const SessionSummary summary = Summarize(consumer.trace_, "one", "two");
    EXPECT_EQ(summary.shown, output);
    EXPECT_TRUE(summary.in_time_order);
    // A lower bound only, 50 ms under the sleep: a slow machine can lengthen the gap, and the
    // first line may be logged slightly late.
    EXPECT_GE(summary.second_at - summary.first_at, 450000);
    EXPECT_EQ(summary.resizes, c.resize ? std::vector<std::string>{"60x20"}
                                        : std::vector<std::string>{});
    for (const std::size_t at : summary.shown_at_resizes) {
      // In the expected output "red" begins at byte 11 and "two" at byte 20, so the resize must
      // fall from 11 to 20 bytes in. Its exact place depends on how the session was cut into
      // pieces.
      EXPECT_GE(at, output.find("red"));
      EXPECT_LE(at, output.find("two"));
    }
  }
}

}  // namespace
}  // namespace textreel::recording
