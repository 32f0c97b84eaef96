#include "programs/textreel/options.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "programs/textreel/messages.h"

namespace textreel {

namespace {

constexpr std::string_view kHelp =
    R"(Usage: textreel [OPTION]... FRAMEFILE PAGE

Turns a text animation into an HTML page that plays it. Every --lines lines
of FRAMEFILE are one frame, or a --separator line ends each frame. PAGE is
written all or nothing. FRAMEFILE - reads standard input, PAGE - writes to
standard output.

Frames:
  --lines N          lines per frame, 1 to 50 (default 25); 1 to 1000 for
                     the player page and the SVG
  --separator TEXT   a line that is TEXT ends a frame, instead of --lines;
                     frames may then differ in height
  --count-line       the first line of each frame says for how many ticks
                     the frame is shown; it is not a row
  --skip-lines N     leave out N lines at the start, a header (default 0)
  --first-frame N    the first frame converted, counted from 1 (default 1)
  --last-frame N     the last frame converted (default: the last one)

Page:
  --format FORMAT    classic: the classic page, one byte a cell (default);
                     player: a player page with Unicode characters, colours
                     and controls; svg: an animated SVG that plays without
                     script, for READMEs
  --delay MS         milliseconds between frames, 1 to 10000 (default 300)

The classic page:
  --mode MODE        delta: each frame against the one before it (default);
                     keyframe: each frame against the first
  --unlimited        lift the size limits of the page's change streams, so
                     that the page holds every frame

The player page and the SVG:
  --encoding ENC     auto: UTF-8 when the whole file is valid UTF-8, else
                     windows-1252 (default); utf-8; windows-1252
  --title TEXT       the page's title (default: the frame file's name)
  --loop LOOP        forever (default), once, or a number of plays; after
                     the last the page stops on the last frame
  --poster N         the frame shown when motion is reduced (default 1)
  --still N          the SVG shows frame N alone, still

Running:
  --jobs N           convert on at most N threads, 1 to 1024 (default: the
                     processors textreel may run on); the classic page with
                     --unlimited and a fixed number of lines a frame uses
                     them

Input and messages:
  --max-input SIZE   the most bytes read from standard input, a pipe or a
                     device: bytes, or with K, M or G (default 1G)
  --verbose          a summary line (frames, their size, the page's size)
                     also when standard error is no terminal
  --quiet            no summary and no warnings, only errors
  -h, --help         show this text
  --version          show the version
  --                 end the options; what follows is FRAMEFILE and PAGE
                     even where it starts with -

--lines and --delay read a number as the desktop programs' fields do:
leading blanks, a sign, and $ for hexadecimal. The other numbers are plain
decimal digits. A later option overrides an earlier one.

Exit status: 0 when the page was written; 1 when --lines or --delay is
rejected or a file could not be read or written; 2 for a usage error.
)";

// What an option takes after it.
enum class Takes { kNothing, kValue };

struct Option {
  std::string_view name;
  Takes takes;
};

constexpr Option kOptions[] = {
    {"--count-line", Takes::kNothing}, {"--delay", Takes::kValue},
    {"--encoding", Takes::kValue},     {"--first-frame", Takes::kValue},
    {"--format", Takes::kValue},       {"--help", Takes::kNothing},
    {"--jobs", Takes::kValue},         {"--last-frame", Takes::kValue},
    {"--lines", Takes::kValue},        {"--loop", Takes::kValue},
    {"--max-input", Takes::kValue},    {"--mode", Takes::kValue},
    {"--poster", Takes::kValue},       {"--quiet", Takes::kNothing},
    {"--separator", Takes::kValue},    {"--skip-lines", Takes::kValue},
    {"--still", Takes::kValue},        {"--title", Takes::kValue},
    {"--unlimited", Takes::kNothing},  {"--verbose", Takes::kNothing},
    {"--version", Takes::kNothing},
};

const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

std::string Named(std::string_view option, std::string_view value) {
  return std::string(option) + " " + ShownValue(value);
}

// `text` as plain decimal digits, at least `low`, into `out`; otherwise the
// reason into `error`.
bool ReadCount(std::string_view option, std::string_view text, std::int64_t low,
               std::int64_t& out, std::string& error) {
  std::int64_t value = 0;
  if (text.empty() || text.find_first_not_of("0123456789") != text.npos) {
    error = Named(option, text) + " is not a number (decimal digits only)";
  } else if (std::from_chars(text.data(), text.data() + text.size(), value)
                 .ec == std::errc::result_out_of_range) {
    error = Named(option, text) + " is too large";
  } else if (value < low) {
    error = Named(option, text) + " is out of range (" + std::to_string(low) +
            " or more)";
  } else {
    out = value;
    return true;
  }
  return false;
}

// A size: decimal digits, then nothing for bytes, or K, M or G for KiB,
// MiB or GiB.
bool ReadSize(std::string_view text, std::uint64_t& out, std::string& error) {
  constexpr std::string_view kOption = "--max-input";
  std::string_view digits = text;
  int shift = 0;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
      case 'k':
        shift = 10;
        break;
      case 'M':
      case 'm':
        shift = 20;
        break;
      case 'G':
      case 'g':
        shift = 30;
        break;
    }
    if (shift != 0) digits.remove_suffix(1);
  }
  std::uint64_t value = 0;
  if (digits.empty() || digits.find_first_not_of("0123456789") != digits.npos) {
    error = Named(kOption, text) +
            " is not a size (bytes, or a number with K, M or G)";
  } else if (std::from_chars(digits.data(), digits.data() + digits.size(),
                             value)
                     .ec == std::errc::result_out_of_range ||
             value > (UINT64_MAX >> shift)) {
    error = Named(kOption, text) + " is too large";
  } else if (value == 0) {
    error = Named(kOption, text) + " is out of range (1 byte or more)";
  } else {
    out = value << shift;
    return true;
  }
  return false;
}

// --lines and --delay: the desktop programs' number rule and range, and a
// message that names the option, the value and the range.
std::optional<int> ReadSetting(std::string_view option, std::string_view text,
                               int low, int high, std::string& error) {
  const std::optional<std::int64_t> value = ParseFieldNumber(text);
  if (!value) {
    error = Named(option, text) + " is not a number";
    return std::nullopt;
  }
  if (*value < low || *value > high) {
    error = Named(option, text) + " is out of range (" + std::to_string(low) +
            " to " + std::to_string(high) + ")";
    return std::nullopt;
  }
  return static_cast<int>(*value);
}

// The most threads --jobs takes.
constexpr std::int64_t kMaxJobs = 1024;

// The processors this process may run on, at least 1.
int AvailableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0) {
    return std::max(CPU_COUNT(&set), 1);
  }
  return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

CommandLine UsageError(std::string error) {
  CommandLine command;
  command.outcome = CommandLine::Outcome::kUsageError;
  command.error = std::move(error);
  return command;
}

}  // namespace

std::string_view HelpText() { return kHelp; }

CommandLine ParseCommandLine(std::span<const std::string_view> arguments) {
  CommandLine command;
  ConversionSettings& settings = command.settings;
  settings.jobs =
      static_cast<int>(std::min<std::int64_t>(AvailableProcessors(), kMaxJobs));
  std::string_view lines_text = kDefaultLinesPerFrameText;
  std::string_view delay_text = kDefaultDelayText;
  bool lines_given = false;
  bool encoding_given = false;
  // Options that only one of the formats reads, for the message when the
  // other is asked for.
  std::string_view player_option;
  std::string_view classic_option;
  std::string_view svg_option;
  bool quiet = false;
  bool verbose = false;
  std::string error;
  std::vector<std::string_view> operands;

  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (options_ended || argument == "-" || !argument.starts_with('-')) {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_ended = true;
      continue;
    }
    // "--name=value" gives an option its value in the same argument.
    const std::size_t equals =
        argument.starts_with("--") ? argument.find('=') : argument.npos;
    const std::string_view name = argument == "-h" ? std::string_view("--help")
                                                   : argument.substr(0, equals);
    const Option* option = FindOption(name);
    if (option == nullptr) {
      // A single dash is no option of textreel's, so such an argument is
      // more likely a file's name than a mistyped option.
      return UsageError(
          "unknown option " + ShownValue(argument) +
          (argument.starts_with("--")
               ? ""
               : " (a name that starts with - goes after --, as in "
                 "textreel -- -name.txt page.htm)"));
    }
    std::string_view value;
    if (option->takes == Takes::kNothing) {
      if (equals != argument.npos) {
        return UsageError(std::string(name) + " takes no value");
      }
    } else if (equals != argument.npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is the value whatever it looks like, so that a
      // separator or a delay may start with a dash.
      value = arguments[++i];
    } else {
      return UsageError(std::string(name) + " needs a value");
    }

    if (name == "--help") {
      command.outcome = CommandLine::Outcome::kHelp;
      return command;
    }
    if (name == "--version") {
      command.outcome = CommandLine::Outcome::kVersion;
      return command;
    }
    if (name == "--format") {
      if (value == "classic") {
        settings.format = OutputFormat::kClassic;
      } else if (value == "player") {
        settings.format = OutputFormat::kPlayer;
      } else if (value == "svg") {
        settings.format = OutputFormat::kSvg;
      } else {
        return UsageError("--format takes classic, player or svg, not " +
                          ShownValue(value));
      }
    } else if (name == "--encoding") {
      if (value == "auto") {
        settings.encoding = EncodingChoice::kAuto;
      } else if (value == "utf-8" || value == "UTF-8" || value == "utf8") {
        settings.encoding = EncodingChoice::kUtf8;
      } else if (value == "windows-1252" || value == "cp1252") {
        settings.encoding = EncodingChoice::kWindows1252;
      } else {
        return UsageError("--encoding takes auto, utf-8 or windows-1252, not " +
                          ShownValue(value));
      }
      encoding_given = true;
    } else if (name == "--title") {
      settings.title = value;
      player_option = name;
    } else if (name == "--loop") {
      if (value == "forever") {
        settings.loop = {LoopSetting::Kind::kForever, 0};
      } else if (value == "once") {
        settings.loop = {LoopSetting::Kind::kOnce, 0};
      } else {
        std::int64_t times = 0;
        if (!ReadCount(name, value, 1, times, error)) {
          return UsageError(
              "--loop takes forever, once or a number of plays, "
              "not " +
              ShownValue(value));
        }
        settings.loop = {LoopSetting::Kind::kTimes, times};
      }
      player_option = name;
    } else if (name == "--still") {
      if (!ReadCount(name, value, 1, settings.still_frame, error)) {
        return UsageError(error);
      }
      svg_option = name;
    } else if (name == "--poster") {
      if (!ReadCount(name, value, 1, settings.poster_frame, error)) {
        return UsageError(error);
      }
      player_option = name;
    } else if (name == "--mode") {
      classic_option = name;
      if (value == "delta") {
        settings.mode = EncodingMode::kDelta;
      } else if (value == "keyframe") {
        settings.mode = EncodingMode::kKeyFrame;
      } else {
        return UsageError("--mode takes delta or keyframe, not " +
                          ShownValue(value));
      }
    } else if (name == "--lines") {
      lines_text = value;
      lines_given = true;
    } else if (name == "--delay") {
      delay_text = value;
    } else if (name == "--unlimited") {
      settings.limits = StreamLimits::kLifted;
      classic_option = name;
    } else if (name == "--count-line") {
      settings.count_line = true;
    } else if (name == "--separator") {
      if (value.size() > settings.separator.capacity()) {
        return UsageError("--separator is " + std::to_string(value.size()) +
                          " bytes long; a line keeps at most 255");
      }
      if (value.find_first_of("\r\n\x1A") != value.npos) {
        return UsageError(
            "--separator holds a line end or 0x1A, which no line can hold");
      }
      settings.separated = true;
      settings.separator.Assign(value);
    } else if (name == "--skip-lines") {
      if (!ReadCount(name, value, 0, settings.skip_lines, error)) {
        return UsageError(error);
      }
    } else if (name == "--first-frame") {
      if (!ReadCount(name, value, 1, settings.first_frame, error)) {
        return UsageError(error);
      }
    } else if (name == "--last-frame") {
      if (!ReadCount(name, value, 1, settings.last_frame, error)) {
        return UsageError(error);
      }
    } else if (name == "--jobs") {
      std::int64_t jobs = 0;
      if (!ReadCount(name, value, 1, jobs, error) || jobs > kMaxJobs) {
        return UsageError("--jobs takes 1 to " + std::to_string(kMaxJobs) +
                          " threads, not " + ShownValue(value));
      }
      settings.jobs = static_cast<int>(jobs);
    } else if (name == "--max-input") {
      if (!ReadSize(value, command.max_input, error)) return UsageError(error);
    } else if (name == "--quiet") {
      quiet = true;
    } else if (name == "--verbose") {
      verbose = true;
    }
  }

  if (operands.size() < 2) {
    return UsageError(operands.empty()
                          ? "no FRAMEFILE and PAGE given (textreel --help "
                            "tells how to call it)"
                          : "no PAGE given after FRAMEFILE");
  }
  if (operands.size() > 2) {
    return UsageError("unexpected argument " + ShownValue(operands[2]) +
                      " after FRAMEFILE and PAGE");
  }
  command.frame_file = operands[0];
  command.page = operands[1];

  if (quiet && verbose) {
    return UsageError("--quiet and --verbose do not go together");
  }
  command.verbosity = quiet     ? CommandLine::Verbosity::kQuiet
                      : verbose ? CommandLine::Verbosity::kVerbose
                                : CommandLine::Verbosity::kNormal;
  const bool classic = settings.format == OutputFormat::kClassic;
  if (classic && encoding_given &&
      settings.encoding != EncodingChoice::kWindows1252) {
    return UsageError(
        "the classic page holds one byte a cell, shown as windows-1252; "
        "--format player reads the frame file as UTF-8");
  }
  if (classic && !player_option.empty()) {
    return UsageError(std::string(player_option) +
                      " is for the player page and the SVG (--format player "
                      "or svg)");
  }
  if (settings.format != OutputFormat::kSvg && !svg_option.empty()) {
    return UsageError(std::string(svg_option) +
                      " is for the SVG (--format svg)");
  }
  if (!classic && !classic_option.empty()) {
    return UsageError(std::string(classic_option) +
                      " is for the classic page (--format classic)");
  }
  if (settings.separated && lines_given) {
    return UsageError(
        "--separator and --lines do not go together: a separator line ends "
        "each frame");
  }
  if (settings.first_frame > settings.last_frame) {
    return UsageError("--first-frame " + std::to_string(settings.first_frame) +
                      " is after --last-frame " +
                      std::to_string(settings.last_frame));
  }

  const std::optional<int> lines =
      ReadSetting("--lines", lines_text, kMinLinesPerFrame,
                  MaxLinesPerFrame(settings.format), command.error);
  const std::optional<int> delay =
      lines ? ReadSetting("--delay", delay_text, kMinDelay, kMaxDelay,
                          command.error)
            : std::nullopt;
  if (!lines || !delay) {
    command.outcome = CommandLine::Outcome::kRejectedSetting;
    return command;
  }
  if (settings.count_line && !settings.separated && *lines == 1) {
    return UsageError(
        "--count-line needs --lines 2 or more: the count line is not a row");
  }
  settings.lines_per_frame = *lines;
  // A text longer than the settings hold (any number of leading blanks)
  // is kept as its number.
  settings.delay_text = KeptDelayText(delay_text);
  command.delay = *delay;
  return command;
}

}  // namespace textreel
