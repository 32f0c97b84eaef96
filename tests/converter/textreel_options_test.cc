// textreel's options against the four formats, as the README's option
// table gives them: the framing, page and running options are taken for
// every format; --mode and --unlimited only for the classic page; --title
// for every format but the classic page; --loop and --poster for the
// player page and the SVG; --still for the SVG alone; --encoding for every
// format but the classic page, which takes only windows-1252, the one it
// shows its bytes as.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "programs/textreel/options.h"

namespace textreel {
namespace {

// What the command says to an option given for one format.
enum class Told {
  kAccepted,
  kForClassic,
  kForCharacterCells,
  kForPlayerAndSvg,
  kForMoving,
  kForPlayerAndPictures,
  kForPictures,
  kForPlayer,
  kForSvg,
  // --encoding other than windows-1252 with the classic page.
  kOneByteACell,
  // --lines past 50 with the classic page: a rejected setting, exit 1.
  kLinesOutOfRange,
  // A recording or --terminal with the classic page.
  kNoTerminal,
};

struct OptionCase {
  std::vector<std::string_view> option;  // the name, then its value if any
  Told classic;
  Told player;
  Told svg;
  Told json;
};

// The outcome and the message `told` stands for, for `option`.
CommandLine Expected(const std::vector<std::string_view>& option, Told told) {
  CommandLine expected;
  const std::string name(option.front());
  switch (told) {
    case Told::kAccepted:
      return expected;
    case Told::kForClassic:
      expected.error = name + " is for the classic page (--format classic)";
      break;
    case Told::kForCharacterCells:
      expected.error = name +
                       " is for the player page, the SVG, the JSON, the GIF "
                       "and the WebP (any --format but classic)";
      break;
    case Told::kForPlayerAndSvg:
      expected.error = name +
                       " is for the player page and the SVG (--format player "
                       "or svg)";
      break;
    case Told::kForMoving:
      expected.error = name +
                       " is for the player page, the SVG, the GIF and the "
                       "WebP (--format player, svg, gif or webp)";
      break;
    case Told::kForPlayerAndPictures:
      expected.error = name +
                       " is for the player, the GIF and the WebP (--format "
                       "player, fragment, reel, gif or webp)";
      break;
    case Told::kForPictures:
      expected.error = name +
                       " is for the SVG, the GIF and the WebP (--format svg, "
                       "gif or webp)";
      break;
    case Told::kForPlayer:
      expected.error =
          name + " is for the player (--format player, fragment or reel)";
      break;
    case Told::kForSvg:
      expected.error = name + " is for the SVG (--format svg)";
      break;
    case Told::kOneByteACell:
      expected.error =
          "the classic page holds one byte a cell, shown as windows-1252; "
          "--format player reads the frame file as UTF-8";
      break;
    case Told::kNoTerminal:
      expected.error =
          "the classic page holds one byte a cell and cannot show a "
          "terminal's screen; --format player plays recordings and "
          "--terminal";
      break;
    case Told::kLinesOutOfRange:
      expected.outcome = CommandLine::Outcome::kRejectedSetting;
      expected.error = name + " " + std::string(option.back()) +
                       " is out of range (1 to 50)";
      return expected;
  }
  expected.outcome = CommandLine::Outcome::kUsageError;
  return expected;
}

// `option` (its arguments) before --format `format` and the files: told
// as `expected` says.
void ExpectTold(std::vector<std::string_view> arguments,
                std::string_view format, const CommandLine& expected) {
  arguments.insert(arguments.end(),
                   {"--format", format, "frames.txt", "page.htm"});
  SCOPED_TRACE(testing::PrintToString(arguments));
  const CommandLine command = ParseCommandLine(arguments);
  EXPECT_EQ(command.outcome, expected.outcome);
  EXPECT_EQ(command.error, expected.error);
}

TEST(ParseCommandLine, TakesEachOptionForItsFormatsAndTellsTheOthers) {
  constexpr Told kAccepted = Told::kAccepted;
  const OptionCase cases[] = {
      // Framing, the delay, running and messages: every format.
      {{"--lines", "2"}, kAccepted, kAccepted, kAccepted, kAccepted},
      {{"--lines", "50"}, kAccepted, kAccepted, kAccepted, kAccepted},
      {{"--lines", "1000"},
       Told::kLinesOutOfRange,
       kAccepted,
       kAccepted,
       kAccepted},
      {{"--separator", "%"}, kAccepted, kAccepted, kAccepted, kAccepted},
      {{"--count-line"}, kAccepted, kAccepted, kAccepted, kAccepted},
      {{"--skip-lines", "3"}, kAccepted, kAccepted, kAccepted, kAccepted},
      {{"--first-frame", "2"}, kAccepted, kAccepted, kAccepted, kAccepted},
      {{"--last-frame", "2"}, kAccepted, kAccepted, kAccepted, kAccepted},
      {{"--delay", "67"}, kAccepted, kAccepted, kAccepted, kAccepted},
      {{"--jobs", "2"}, kAccepted, kAccepted, kAccepted, kAccepted},
      {{"--max-input", "64M"}, kAccepted, kAccepted, kAccepted, kAccepted},
      {{"--verbose"}, kAccepted, kAccepted, kAccepted, kAccepted},
      {{"--quiet"}, kAccepted, kAccepted, kAccepted, kAccepted},
      // The classic page's own.
      {{"--mode", "keyframe"},
       kAccepted,
       Told::kForClassic,
       Told::kForClassic,
       Told::kForClassic},
      {{"--mode", "delta"},
       kAccepted,
       Told::kForClassic,
       Told::kForClassic,
       Told::kForClassic},
      {{"--unlimited"},
       kAccepted,
       Told::kForClassic,
       Told::kForClassic,
       Told::kForClassic},
      // The character road's; --loop and --poster only where a page plays.
      {{"--title", "A film"},
       Told::kForCharacterCells,
       kAccepted,
       kAccepted,
       kAccepted},
      {{"--loop", "forever"},
       Told::kForMoving,
       kAccepted,
       kAccepted,
       Told::kForMoving},
      {{"--loop", "once"},
       Told::kForMoving,
       kAccepted,
       kAccepted,
       Told::kForMoving},
      {{"--loop", "3"},
       Told::kForMoving,
       kAccepted,
       kAccepted,
       Told::kForMoving},
      {{"--poster", "2"},
       Told::kForPlayerAndSvg,
       kAccepted,
       kAccepted,
       Told::kForPlayerAndSvg},
      {{"--encoding", "auto"},
       Told::kOneByteACell,
       kAccepted,
       kAccepted,
       kAccepted},
      {{"--encoding", "utf-8"},
       Told::kOneByteACell,
       kAccepted,
       kAccepted,
       kAccepted},
      {{"--encoding", "windows-1252"},
       kAccepted,
       kAccepted,
       kAccepted,
       kAccepted},
      // Terminals: the character road's alone.
      {{"--input", "asciicast"},
       Told::kNoTerminal,
       kAccepted,
       kAccepted,
       kAccepted},
      {{"--input", "frames"}, kAccepted, kAccepted, kAccepted, kAccepted},
      {{"--terminal"}, Told::kNoTerminal, kAccepted, kAccepted, kAccepted},
      {{"--timing", "t.tm"},
       Told::kNoTerminal,
       kAccepted,
       kAccepted,
       kAccepted},
      {{"--terminal-size", "80x24"},
       Told::kForCharacterCells,
       kAccepted,
       kAccepted,
       kAccepted},
      {{"--idle-limit", "1.5"},
       Told::kForCharacterCells,
       kAccepted,
       kAccepted,
       kAccepted},
      {{"--cursor", "hide"},
       Told::kForCharacterCells,
       kAccepted,
       kAccepted,
       kAccepted},
      {{"--marker", "3:Act two"},
       Told::kForCharacterCells,
       kAccepted,
       kAccepted,
       kAccepted},
      // The SVG's alone.
      {{"--still", "2"},
       Told::kForSvg,
       Told::kForSvg,
       kAccepted,
       Told::kForSvg},
      // The pictures'.
      {{"--max-size", "5M"},
       Told::kForPictures,
       Told::kForPictures,
       kAccepted,
       Told::kForPictures},
      // The look, where a page shows it.
      {{"--theme", "dark"},
       Told::kForMoving,
       kAccepted,
       kAccepted,
       Told::kForMoving},
      {{"--theme", "theme.json"},
       Told::kForMoving,
       kAccepted,
       kAccepted,
       Told::kForMoving},
      {{"--font", "Fira Code"},
       Told::kForMoving,
       kAccepted,
       kAccepted,
       Told::kForMoving},
      // The player's fit, which a picture of fixed size has not.
      {{"--fit", "height"},
       Told::kForPlayer,
       kAccepted,
       Told::kForPlayer,
       Told::kForPlayer},
      {{"--font-size", "20"},
       Told::kForPlayerAndPictures,
       kAccepted,
       Told::kForPlayerAndPictures,
       Told::kForPlayerAndPictures},
  };
  for (const OptionCase& row : cases) {
    for (const auto& [format, told] :
         {std::pair{"classic", row.classic}, std::pair{"player", row.player},
          std::pair{"svg", row.svg}, std::pair{"json", row.json}}) {
      const CommandLine expected = Expected(row.option, told);
      // The option comes before --format, so that it is checked against
      // the format the command ends with, not the one in force when it
      // was read; a value is given both as the next argument and after =.
      std::vector<std::vector<std::string_view>> spellings = {row.option};
      std::string joined;
      if (row.option.size() == 2) {
        joined = std::string(row.option[0]) + "=" + std::string(row.option[1]);
        spellings.push_back({joined});
      }
      for (const std::vector<std::string_view>& arguments : spellings) {
        ExpectTold(arguments, format, expected);
      }
    }
  }
}

TEST(ParseCommandLine, PicturesTakeTheLookTheLoopAndTheFontSizeAlone) {
  // The GIF and the WebP: drawn at a font size, in a theme's colours,
  // looping; never fitted, never still, no poster.
  struct Case {
    std::vector<std::string_view> option;
    Told told;
  };
  const Case cases[] = {
      {{"--loop", "once"}, Told::kAccepted},
      {{"--theme", "light"}, Told::kAccepted},
      {{"--font", "Fira Code"}, Told::kAccepted},
      {{"--font-size", "20"}, Told::kAccepted},
      {{"--fit", "none"}, Told::kForPlayer},
      {{"--still", "2"}, Told::kForSvg},
      {{"--mode", "delta"}, Told::kForClassic},
  };
  for (const std::string_view format : {"gif", "webp"}) {
    for (const Case& c : cases) {
      ExpectTold(c.option, format, Expected(c.option, c.told));
    }
  }
}

CommandLine Parse(std::vector<std::string_view> arguments) {
  arguments.insert(arguments.end(),
                   {"--format", "player", "frames.txt", "page.htm"});
  return ParseCommandLine(arguments);
}

TEST(ParseCommandLine, TakesTheFormatFromThePagesNameUnlessTold) {
  const struct {
    std::vector<std::string_view> arguments;
    OutputFormat format;
  } cases[] = {
      {{"f.txt", "film.svg"}, OutputFormat::kSvg},
      {{"f.txt", "out/film.SVG"}, OutputFormat::kSvg},
      {{"f.txt", "film.json"}, OutputFormat::kJson},
      {{"f.txt", "film.reel"}, OutputFormat::kReel},
      {{"f.txt", "film.gif"}, OutputFormat::kGif},
      {{"f.txt", "Film.WEBP"}, OutputFormat::kWebp},
      {{"--format", "webp", "f.txt", "film.gif"}, OutputFormat::kWebp},
      {{"f.txt", "film.htm"}, OutputFormat::kPlayer},
      {{"f.txt", "-"}, OutputFormat::kPlayer},
      {{"f.txt", "film"}, OutputFormat::kPlayer},
      // A name that only begins with a dot has no extension.
      {{"f.txt", ".svg"}, OutputFormat::kPlayer},
      {{"f.txt", "film.svg/page"}, OutputFormat::kPlayer},
      {{"--format", "player", "f.txt", "film.svg"}, OutputFormat::kPlayer},
      {{"--mode", "keyframe", "f.txt", "film.htm"}, OutputFormat::kClassic},
      {{"--unlimited", "f.txt", "-"}, OutputFormat::kClassic},
      {{"--format", "classic", "f.txt", "film.htm"}, OutputFormat::kClassic},
      {{"--format", "fragment", "f.txt", "film.htm"}, OutputFormat::kFragment},
      {{"--format", "reel", "f.txt", "film"}, OutputFormat::kReel},
      // The player's options go with its fragment and its reel.
      {{"--loop", "once", "f.txt", "film.reel"}, OutputFormat::kReel},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine command = ParseCommandLine(c.arguments);
    ASSERT_EQ(command.outcome, CommandLine::Outcome::kConvert) << command.error;
    EXPECT_EQ(command.settings.format, c.format);
  }
  // The options are checked against the format the name chose.
  EXPECT_EQ(ParseCommandLine({{"--still", "2", "f.txt", "film.htm"}}).error,
            "--still is for the SVG (--format svg)");
}

// The guess frames a frame file where no framing option is given, but for
// the classic page, which keeps 25 lines unless --lines auto asks.
TEST(ParseCommandLine, AsksForTheGuessWhereNoFramingIsGiven) {
  const struct {
    std::vector<std::string_view> arguments;
    bool guess;
  } cases[] = {
      {{"f.txt", "film.htm"}, true},
      {{"f.txt", "film.svg"}, true},
      {{"f.txt", "film.json"}, true},
      {{"--terminal", "f.txt", "film.htm"}, true},
      {{"--first-frame", "2", "f.txt", "film.htm"}, true},
      {{"--format", "classic", "f.txt", "film.htm"}, false},
      {{"--format", "classic", "--lines", "auto", "f.txt", "film.htm"}, true},
      {{"--lines", "8", "f.txt", "film.htm"}, false},
      {{"--lines", "auto", "--lines", "8", "f.txt", "film.htm"}, false},
      {{"--lines", "8", "--lines", "auto", "f.txt", "film.htm"}, true},
      {{"--separator", "%", "f.txt", "film.htm"}, false},
      {{"--count-line", "f.txt", "film.htm"}, false},
      {{"--skip-lines", "0", "f.txt", "film.htm"}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine command = ParseCommandLine(c.arguments);
    ASSERT_EQ(command.outcome, CommandLine::Outcome::kConvert) << command.error;
    EXPECT_EQ(command.settings.guess_framing, c.guess);
  }
  // The guess frames the whole file, so the rest of the framing is its.
  for (const std::string_view option : {"--count-line", "--skip-lines=1"}) {
    EXPECT_EQ(
        ParseCommandLine({{"--lines", "auto", option, "f.txt", "-"}}).error,
        "--lines auto guesses the whole framing; it does not go with "
        "--count-line or --skip-lines");
  }
  EXPECT_EQ(
      ParseCommandLine({{"--lines", "auto", "--separator", "%", "f.txt", "-"}})
          .error,
      "--separator and --lines do not go together: a separator line ends "
      "each frame");
}

TEST(ParseCommandLine, ReadsTheTerminalOptionsValues) {
  const CommandLine terminal = Parse({"--terminal"});
  EXPECT_EQ(terminal.settings.terminal, TerminalChoice::kClear);
  EXPECT_EQ(Parse({"--terminal=keep"}).settings.terminal,
            TerminalChoice::kKeep);
  // Only a value joined with = is --terminal's: a next argument is none.
  EXPECT_EQ(Parse({"--terminal", "keep"}).outcome,
            CommandLine::Outcome::kUsageError);
  const CommandLine size = Parse({"--terminal-size=132x43"});
  EXPECT_EQ(size.settings.terminal_columns, 132);
  EXPECT_EQ(size.settings.terminal_rows, 43);
  const CommandLine idle = Parse({"--idle-limit", "0.25"});
  EXPECT_EQ(idle.settings.idle_limit.kind, IdleLimit::Kind::kLimit);
  EXPECT_EQ(idle.settings.idle_limit.limit, 250000);
  EXPECT_EQ(Parse({"--idle-limit", "none"}).settings.idle_limit.kind,
            IdleLimit::Kind::kNone);
  const CommandLine markers =
      Parse({"--marker", "2", "--marker", "5:A: colon"});
  ASSERT_EQ(markers.settings.markers.size(), 2u);
  EXPECT_EQ(markers.settings.markers[0].frame, 2);
  EXPECT_EQ(markers.settings.markers[0].label, "");
  EXPECT_EQ(markers.settings.markers[1].frame, 5);
  EXPECT_EQ(markers.settings.markers[1].label, "A: colon");
  EXPECT_EQ(Parse({"--timing", "t.tm"}).settings.timing_path, "t.tm");
}

TEST(ParseCommandLine, ReadsTheLookOptionsValues) {
  const struct {
    std::vector<std::string_view> arguments;
    ThemeChoice theme;
    bool given;
    std::string_view path;
  } themes[] = {
      {{}, ThemeChoice::kAuto, false, ""},
      // Given as auto, it still sets a recording's own theme aside.
      {{"--theme", "auto"}, ThemeChoice::kAuto, true, ""},
      {{"--theme", "dark"}, ThemeChoice::kDark, true, ""},
      {{"--theme=light"}, ThemeChoice::kLight, true, ""},
      {{"--theme", "my/dark"}, ThemeChoice::kFile, true, "my/dark"},
      // A later one overrides the earlier, its file too.
      {{"--theme", "t.json", "--theme", "dark"}, ThemeChoice::kDark, true, ""},
  };
  for (const auto& c : themes) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine command = Parse(c.arguments);
    ASSERT_EQ(command.outcome, CommandLine::Outcome::kConvert) << command.error;
    EXPECT_EQ(command.settings.theme, c.theme);
    EXPECT_EQ(command.settings.theme_given, c.given);
    EXPECT_EQ(command.settings.theme_path, c.path);
  }
  EXPECT_EQ(Parse({"--theme", ""}).error,
            "--theme takes auto, dark, light or a theme file, not \"\"");
  EXPECT_EQ(Parse({"--font", "A \"b\""}).settings.font, "A \"b\"");
  EXPECT_EQ(Parse({"--font", ""}).error, "--font \"\" names no font");
  // The fit: both ways unless told; a font size alone means none.
  const struct {
    std::vector<std::string_view> arguments;
    FitChoice fit;
    int font_size;
    std::string_view error;
  } fits[] = {
      {{}, FitChoice::kBoth, 0, ""},
      {{"--fit", "width"}, FitChoice::kWidth, 0, ""},
      {{"--fit=none"}, FitChoice::kNone, 0, ""},
      {{"--font-size", "20"}, FitChoice::kNone, 20, ""},
      {{"--fit", "none", "--font-size", "4"}, FitChoice::kNone, 4, ""},
      {{"--fit", "both", "--font-size", "20"},
       FitChoice::kBoth,
       0,
       "--font-size is the size of a screen that is not fitted; it goes with "
       "--fit none"},
      {{"--font-size", "3"},
       FitChoice::kBoth,
       0,
       "--font-size 3 is out of range (4 or more)"},
      {{"--font-size", "257"},
       FitChoice::kBoth,
       0,
       "--font-size 257 is out of range (4 to 256)"},
      {{"--fit", "cover"},
       FitChoice::kBoth,
       0,
       "--fit takes both, width, height or none, not cover"},
  };
  for (const auto& c : fits) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine command = Parse(c.arguments);
    EXPECT_EQ(command.error, c.error);
    if (!c.error.empty()) continue;
    EXPECT_EQ(command.settings.fit, c.fit);
    EXPECT_EQ(command.settings.font_size, c.font_size);
  }
  // No --title: the default; an empty one: no heading.
  EXPECT_FALSE(Parse({}).settings.title.has_value());
  EXPECT_EQ(Parse({"--title", ""}).settings.title, "");
  EXPECT_EQ(Parse({"--title=A"}).settings.title, "A");
}

TEST(ParseCommandLine, RefusesTerminalValuesAndCombinationsThatCannotWork) {
  const struct {
    std::vector<std::string_view> arguments;
    std::string_view error;
  } cases[] = {
      {{"--terminal-size", "80"},
       "--terminal-size takes COLUMNSxROWS, each 1 to 1000, not 80"},
      {{"--terminal-size", "0x24"},
       "--terminal-size takes COLUMNSxROWS, each 1 to 1000, not 0x24"},
      {{"--terminal-size", "80x1001"},
       "--terminal-size takes COLUMNSxROWS, each 1 to 1000, not "
       "80x1001"},
      {{"--idle-limit", "0"},
       "--idle-limit takes seconds above 0, at most 86400, or none, not "
       "0"},
      {{"--idle-limit", "-1"},
       "--idle-limit takes seconds above 0, at most 86400, or none, not "
       "-1"},
      {{"--idle-limit", "1e3"},
       "--idle-limit takes seconds above 0, at most 86400, or none, not "
       "1e3"},
      {{"--marker", "0"},
       "--marker takes a frame number, from 1, and a label after a colon, "
       "not 0"},
      {{"--cursor", "blink"}, "--cursor takes show or hide, not blink"},
      {{"--input", "cast"},
       "--input takes frames, asciicast or typescript, not cast"},
      {{"--terminal=wipe"}, "--terminal takes keep or clear, not wipe"},
      {{"--input", "typescript"},
       "--input typescript needs its timing file (--timing FILE)"},
      {{"--timing", "t.tm", "--input", "asciicast"},
       "--timing is for a typescript, not --input asciicast"},
      {{"--terminal", "--input", "asciicast"},
       "--terminal plays a frame file; a recording is always played through "
       "a terminal"},
      {{"--terminal", "--encoding", "windows-1252"},
       "a terminal reads UTF-8; --encoding windows-1252 is for frame files "
       "read as text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    const CommandLine command = Parse(c.arguments);
    EXPECT_EQ(command.outcome, CommandLine::Outcome::kUsageError);
    EXPECT_EQ(command.error, c.error);
  }
}

TEST(ParseCommandLine, WriteElementTakesItsFileAlone) {
  const std::vector<std::string_view> alone = {"--write-element", "el.js"};
  const CommandLine command = ParseCommandLine(alone);
  EXPECT_EQ(command.outcome, CommandLine::Outcome::kWriteElement);
  EXPECT_EQ(command.page, "el.js");

  const auto refusal = [](std::vector<std::string_view> arguments) {
    const CommandLine refused = ParseCommandLine(arguments);
    return refused.outcome == CommandLine::Outcome::kUsageError
               ? refused.error
               : std::string("taken");
  };
  // A module holds no film, so it is written from no frame file.
  EXPECT_EQ(refusal({"--write-element", "el.js", "f.txt", "page.htm"}),
            "--write-element writes the element's module alone, from no "
            "FRAMEFILE; unexpected argument f.txt");
  EXPECT_EQ(refusal({"--lines", "2", "--write-element", "el.js"}),
            "--write-element writes the element's module alone; --lines does "
            "not go with it");
  EXPECT_EQ(refusal({"--write-element", ""}),
            "--write-element \"\" names no file (- writes to standard output)");
}

TEST(ParseCommandLine, HelpAndVersionInEitherSpellingEndTheReading) {
  struct Case {
    std::vector<std::string_view> arguments;
    CommandLine::Outcome outcome;
  };
  // What follows the first of them is not read, even a bad option; what
  // comes before it is read, and its faults told first.
  const Case cases[] = {
      {{"-h"}, CommandLine::Outcome::kHelp},
      {{"--help", "--no-such"}, CommandLine::Outcome::kHelp},
      {{"-V"}, CommandLine::Outcome::kVersion},
      {{"--version"}, CommandLine::Outcome::kVersion},
      {{"f.txt", "-V", "-h", "--lines"}, CommandLine::Outcome::kVersion},
      {{"-V=1"}, CommandLine::Outcome::kUsageError},
      {{"-v"}, CommandLine::Outcome::kUsageError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.arguments));
    EXPECT_EQ(ParseCommandLine(c.arguments).outcome, c.outcome);
  }
}

}  // namespace
}  // namespace textreel
