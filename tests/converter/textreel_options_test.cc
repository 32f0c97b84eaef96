// textreel's options against the four formats, as the README's option
// table gives them: the framing, page and running options are taken for
// every format; --mode and --unlimited only for the classic page; --title
// for the player page, the SVG and the JSON; --loop and --poster for the
// player page and the SVG; --still for the SVG alone; --encoding for the
// player page, the SVG and the JSON, while the classic page takes only
// windows-1252, the one it shows its bytes as.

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
  kForSvg,
  // --encoding other than windows-1252 with the classic page.
  kOneByteACell,
  // --lines past 50 with the classic page: a rejected setting, exit 1.
  kLinesOutOfRange,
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
                       " is for the player page, the SVG and the JSON "
                       "(--format player, svg or json)";
      break;
    case Told::kForPlayerAndSvg:
      expected.error = name +
                       " is for the player page and the SVG (--format player "
                       "or svg)";
      break;
    case Told::kForSvg:
      expected.error = name + " is for the SVG (--format svg)";
      break;
    case Told::kOneByteACell:
      expected.error =
          "the classic page holds one byte a cell, shown as windows-1252; "
          "--format player reads the frame file as UTF-8";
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
       Told::kForPlayerAndSvg,
       kAccepted,
       kAccepted,
       Told::kForPlayerAndSvg},
      {{"--loop", "once"},
       Told::kForPlayerAndSvg,
       kAccepted,
       kAccepted,
       Told::kForPlayerAndSvg},
      {{"--loop", "3"},
       Told::kForPlayerAndSvg,
       kAccepted,
       kAccepted,
       Told::kForPlayerAndSvg},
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
      // The SVG's alone.
      {{"--still", "2"},
       Told::kForSvg,
       Told::kForSvg,
       kAccepted,
       Told::kForSvg},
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
      for (std::vector<std::string_view> arguments : spellings) {
        arguments.insert(arguments.end(),
                         {"--format", format, "frames.txt", "page.htm"});
        SCOPED_TRACE(testing::PrintToString(arguments));
        const CommandLine command = ParseCommandLine(arguments);
        EXPECT_EQ(command.outcome, expected.outcome);
        EXPECT_EQ(command.error, expected.error);
      }
    }
  }
}

}  // namespace
}  // namespace textreel
