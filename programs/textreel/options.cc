#include "programs/textreel/options.h"

#include <sched.h>

#include <algorithm>
#include <array>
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
  or:  textreel --write-element FILE

Turns a text animation into an HTML page that plays it. Every --lines lines
of FRAMEFILE are one frame, or a --separator line ends each frame. PAGE is
written all or nothing. FRAMEFILE - reads standard input, PAGE - writes to
standard output.

Frames:
  --lines N          lines per frame, 1 to 50 (default 25); 1 to 1000 for
                     every format but the classic page, which guess
                     them when no framing option is given; --lines auto
                     guesses them for any page: a header line giving the
                     height, count lines, a separator line or the
                     period at which the lines repeat
  --separator TEXT   a line that is TEXT ends a frame, instead of --lines;
                     frames may then differ in height
  --count-line       the first line of each frame says for how many ticks
                     the frame is shown; it is not a row
  --skip-lines N     leave out N lines at the start, a header (default 0)
  --first-frame N    the first frame converted, counted from 1 (default 1)
  --last-frame N     the last frame converted (default: the last one)
  --marker N[:LABEL]  a chapter that begins at frame N, named LABEL; may
                     be given again for more

Recordings and terminals (every format but the classic page):
  --input KIND       frames, asciicast or typescript (default: an asciicast
                     recording when the first line says so, else frames)
  --timing FILE      the timing file of a typescript that `script -T` wrote;
                     FRAMEFILE is the typescript
  --idle-limit S     cut every pause longer than S seconds to S, or none
                     (default: the recording's idle_time_limit)
  --terminal[=keep]  play the frame file's lines through a terminal, for
                     ANSI art: the screen is cleared before each frame, or
                     kept from the frame before with keep
  --terminal-size CxR  the terminal's columns and rows (default: the
                     recording's, or the widest and tallest frame)
  --cursor SHOW      show or hide the terminal's cursor (default: shown for
                     recordings, hidden for frame files)

Page:
  --format FORMAT    player: a player page with Unicode characters, colours
                     and controls; svg: an animated SVG that plays without
                     script, for READMEs; json: the frames' cells as JSON,
                     for other tools; fragment: the player as a
                     <text-reel> element holding its film, to paste into a
                     page; reel: the film alone, for <text-reel src=...>;
                     gif, webp: an animated GIF or lossless WebP picture,
                     for chat and social sites; classic: the classic page,
                     one byte a cell, shown as windows-1252, which tells a
                     UTF-8 frame file unless --encoding windows-1252 is
                     given (default: svg for a PAGE ending .svg, json for
                     .json, reel for .reel, gif for .gif, webp for .webp,
                     classic with --mode or --unlimited, else player)
  --delay MS         milliseconds between frames, 1 to 10000 (default 300)

The classic page:
  --mode MODE        delta: each frame against the one before it (default);
                     keyframe: each frame against the first
  --unlimited        lift the size limits of the page's change streams, so
                     that the page holds every frame

Every format but the classic page:
  --encoding ENC     auto: UTF-8 when the file is UTF-8 but for fewer bad
                     sequences than it has characters of more than one
                     byte, else windows-1252 (default); utf-8; windows-1252
  --title TEXT       the page's title (default: the recording's, or the
                     frame file's name without its extension); --title ''
                     shows none

The player page and the SVG (--loop, --theme and --font also the GIF and
the WebP):
  --loop LOOP        forever (default), once, or a number of plays; after
                     the last the page stops on the last frame
  --poster N         the frame shown when motion is reduced (default 1)
  --still N          the SVG shows frame N alone, still
  --max-size SIZE    the most bytes of the SVG, the GIF or the WebP, or
                     with K, M or G (5M for a README image GitHub
                     serves): the shortest frames are merged into the
                     frames before them, up to half of them, then the end
                     is cut, until it fits
  --theme THEME      auto: dark, or light where the system asks for it
                     (default); dark; light; or a theme file: JSON as an
                     asciicast recording's theme, with "fg", "bg" and a
                     "palette" of 8 or 16 colours "#rrggbb" joined by ":".
                     A recording's own theme applies unless --theme is
                     given
  --font FAMILY      a font put first in the font stack

The player:
  --fit FIT          how the screen fits the window, the frame or the
                     element's box: both (default; whole, the controls in
                     view), width, height, or none
  --font-size PX     the cell font's size in pixels, for a screen not
                     fitted (--fit none, which it means when --fit is not
                     given); the GIF's and the WebP's (default 16)

The element:
  --write-element FILE  write the <text-reel> element's JavaScript module
                     to FILE and nothing else (no FRAMEFILE, PAGE or other
                     option); a page includes it once, with <script
                     type="module" src=...>, for the fragments and .reel
                     files it shows

Running:
  --jobs N           convert on at most N threads, 1 to 1024, and never on
                     more than the processors textreel may run on, past
                     which threads only add memory (default: those
                     processors); the classic page with --unlimited and a
                     fixed number of lines a frame uses them

Input and messages:
  --max-input SIZE   the most bytes read from standard input, a pipe or a
                     device: bytes, or with K, M or G for KiB, MiB or GiB
                     (default 1G)
  --verbose          a summary line (frames, their size, the page's size)
                     also when standard error is no terminal
  --quiet            no summary and no warnings, only errors
  -h, --help         show this text
  -V, --version      show the version
  --                 end the options; what follows is FRAMEFILE and PAGE
                     even where it starts with -

Options may come before, between or after FRAMEFILE and PAGE. An option's
value is the next argument whatever it looks like (--separator -----), or
follows a = (--delay=200). --lines and --delay read a number as the desktop
programs' fields do: leading blanks, a sign, and $ for hexadecimal ($32 is
50). The other numbers are plain decimal digits. A later option overrides
an earlier one.

Exit status: 0 when the page was written; 1 when --lines or --delay is
rejected, a file could not be read or written, the page would be too long
to play or the run ran out of memory; 2 for a usage error; for a signal,
the signal's.

Examples:
  textreel --lines 18 film.txt film.htm
                     a frame file of 18 lines a frame to a player page
  textreel demo.cast demo.svg
                     a recording to an animated SVG, for a README
  textreel --format gif demo.cast demo.gif
                     the recording as a GIF, for a chat
  textreel --format classic --lines 8 --delay 200 ball.txt ball.htm
                     the classic page
)";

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
bool ReadSize(std::string_view kOption, std::string_view text,
              std::uint64_t& out, std::string& error) {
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

// What the options are read into. --lines and --delay are kept as their
// texts and checked once every option is read, since the range of --lines
// is the format's.
struct Reading {
  ConversionSettings& settings() { return command.settings; }

  CommandLine command;
  std::string_view lines_text = kDefaultLinesPerFrameText;
  std::string_view delay_text = kDefaultDelayText;
};

// How an option's value is read: `value` (empty for an option that takes
// none) into `into`, true when it can be taken; otherwise false and the
// usage error, one line, in `error`. `name` is the option's, for the
// message.
using ValueReader = bool (*)(std::string_view name, std::string_view value,
                             Reading& into, std::string& error);

// A value named among a few, each of its own value of a setting.
template <typename T>
struct Choice {
  std::string_view name;
  T value;
};

// Reads `value` as one of `choices` into `into`; otherwise the usage
// error names them all: "--mode takes delta or keyframe, not ...".
template <typename T, std::size_t N>
bool ReadChoice(std::string_view option, std::string_view value,
                const Choice<T> (&choices)[N], T& into, std::string& error) {
  for (const Choice<T>& choice : choices) {
    if (choice.name == value) {
      into = choice.value;
      return true;
    }
  }
  error = std::string(option) + " takes ";
  for (std::size_t k = 0; k < N; ++k) {
    if (k > 0) error += k + 1 == N ? " or " : ", ";
    error += choices[k].name;
  }
  error += ", not " + ShownValue(value);
  return false;
}

// The values of the options that name one among a few.
constexpr Choice<OutputFormat> kFormats[] = {
    {"classic", OutputFormat::kClassic},   {"player", OutputFormat::kPlayer},
    {"svg", OutputFormat::kSvg},           {"json", OutputFormat::kJson},
    {"fragment", OutputFormat::kFragment}, {"reel", OutputFormat::kReel},
    {"gif", OutputFormat::kGif},           {"webp", OutputFormat::kWebp},
};
constexpr Choice<EncodingMode> kModes[] = {
    {"delta", EncodingMode::kDelta},
    {"keyframe", EncodingMode::kKeyFrame},
};
constexpr Choice<InputKind> kKinds[] = {
    {"frames", InputKind::kFrames},
    {"asciicast", InputKind::kAsciicast},
    {"typescript", InputKind::kTypescript},
};
constexpr Choice<FitChoice> kFits[] = {
    {"both", FitChoice::kBoth},
    {"width", FitChoice::kWidth},
    {"height", FitChoice::kHeight},
    {"none", FitChoice::kNone},
};
constexpr Choice<CursorChoice> kCursors[] = {
    {"show", CursorChoice::kShow},
    {"hide", CursorChoice::kHide},
};

// An option whose value is one of `kChoices`, read into a setting.
template <auto kSetting, const auto& kChoices>
bool ReadChoiceInto(std::string_view name, std::string_view value,
                    Reading& into, std::string& error) {
  return ReadChoice(name, value, kChoices, into.settings().*kSetting, error);
}

// A number, checked once the format is known, or auto for the guess.
bool ReadLines(std::string_view, std::string_view value, Reading& into,
               std::string&) {
  const bool guess = value == "auto";
  into.settings().guess_framing = guess;
  into.lines_text = guess ? kDefaultLinesPerFrameText : value;
  return true;
}

bool ReadDelay(std::string_view, std::string_view value, Reading& into,
               std::string&) {
  into.delay_text = value;
  return true;
}

bool ReadSeparator(std::string_view, std::string_view value, Reading& into,
                   std::string& error) {
  ConversionSettings& settings = into.settings();
  if (value.size() > settings.separator.capacity()) {
    error = "--separator is " + std::to_string(value.size()) +
            " bytes long; a line keeps at most 255";
    return false;
  }
  if (value.find_first_of("\r\n\x1A") != value.npos) {
    error = "--separator holds a line end or 0x1A, which no line can hold";
    return false;
  }
  settings.separated = true;
  settings.separator.Assign(value);
  return true;
}

// A count of plain decimal digits, at least kLow, into a setting.
template <std::int64_t ConversionSettings::*kSetting, std::int64_t kLow>
bool ReadCountInto(std::string_view name, std::string_view value, Reading& into,
                   std::string& error) {
  return ReadCount(name, value, kLow, into.settings().*kSetting, error);
}

// An option that takes no value and sets a setting to kValue.
template <auto kSetting, auto kValue>
bool Set(std::string_view, std::string_view, Reading& into, std::string&) {
  into.settings().*kSetting = kValue;
  return true;
}

bool ReadEncoding(std::string_view, std::string_view value, Reading& into,
                  std::string& error) {
  if (value == "auto") {
    into.settings().encoding = EncodingChoice::kAuto;
  } else if (value == "utf-8" || value == "UTF-8" || value == "utf8") {
    into.settings().encoding = EncodingChoice::kUtf8;
  } else if (value == "windows-1252" || value == "cp1252") {
    into.settings().encoding = EncodingChoice::kWindows1252;
  } else {
    error = "--encoding takes auto, utf-8 or windows-1252, not " +
            ShownValue(value);
    return false;
  }
  return true;
}

bool ReadTitle(std::string_view, std::string_view value, Reading& into,
               std::string&) {
  into.settings().title = std::string(value);
  return true;
}

// A font size in pixels, within kMinFontSize and kMaxFontSize.
bool ReadFontSize(std::string_view name, std::string_view value, Reading& into,
                  std::string& error) {
  std::int64_t size = 0;
  if (!ReadCount(name, value, kMinFontSize, size, error)) return false;
  if (size > kMaxFontSize) {
    error = Named(name, value) + " is out of range (" +
            std::to_string(kMinFontSize) + " to " +
            std::to_string(kMaxFontSize) + ")";
    return false;
  }
  into.settings().font_size = static_cast<int>(size);
  return true;
}

// auto, dark and light by name; anything else names a theme file.
bool ReadTheme(std::string_view, std::string_view value, Reading& into,
               std::string& error) {
  ConversionSettings& settings = into.settings();
  static constexpr Choice<ThemeChoice> kSchemes[] = {
      {"auto", ThemeChoice::kAuto},
      {"dark", ThemeChoice::kDark},
      {"light", ThemeChoice::kLight},
  };
  settings.theme_given = true;
  settings.theme_path.clear();
  for (const Choice<ThemeChoice>& scheme : kSchemes) {
    if (scheme.name == value) {
      settings.theme = scheme.value;
      return true;
    }
  }
  if (value.empty()) {
    error = "--theme takes auto, dark, light or a theme file, not \"\"";
    return false;
  }
  settings.theme = ThemeChoice::kFile;
  settings.theme_path = value;
  return true;
}

bool ReadLoop(std::string_view name, std::string_view value, Reading& into,
              std::string& error) {
  LoopSetting& loop = into.settings().loop;
  std::int64_t times = 0;
  if (value == "forever") {
    loop = {LoopSetting::Kind::kForever, 0};
  } else if (value == "once") {
    loop = {LoopSetting::Kind::kOnce, 0};
  } else if (ReadCount(name, value, 1, times, error)) {
    loop = {LoopSetting::Kind::kTimes, times};
  } else {
    error = "--loop takes forever, once or a number of plays, not " +
            ShownValue(value);
    return false;
  }
  return true;
}

// What a value names, for the message that an empty one names none.
constexpr char kFile[] = "file";
constexpr char kFont[] = "font";

// A value that names a thing (kWhat), and so cannot be empty, into a
// setting: "--timing \"\" names no file".
template <std::string ConversionSettings::*kSetting, const char* kWhat>
bool ReadName(std::string_view name, std::string_view value, Reading& into,
              std::string& error) {
  if (value.empty()) {
    error = std::string(name) + " \"\" names no " + kWhat;
    return false;
  }
  into.settings().*kSetting = value;
  return true;
}

// The longest --idle-limit, a day, in seconds: longer pauses are no pauses
// worth cutting.
constexpr double kMostIdleSeconds = 86400;

bool ReadIdleLimit(std::string_view, std::string_view value, Reading& into,
                   std::string& error) {
  IdleLimit& idle = into.settings().idle_limit;
  if (value == "none") {
    idle = {IdleLimit::Kind::kNone, 0};
    return true;
  }
  double seconds = 0;
  const char* end = value.data() + value.size();
  const auto [at, failure] =
      std::from_chars(value.data(), end, seconds, std::chars_format::fixed);
  if (value.empty() || failure != std::errc() || at != end || !(seconds > 0) ||
      seconds > kMostIdleSeconds) {
    error = "--idle-limit takes seconds above 0, at most 86400, or none, not " +
            ShownValue(value);
    return false;
  }
  idle = {IdleLimit::Kind::kLimit,
          std::max<std::int64_t>(1, static_cast<std::int64_t>(seconds * 1e6))};
  return true;
}

bool ReadTerminal(std::string_view name, std::string_view value, Reading& into,
                  std::string& error) {
  static constexpr Choice<TerminalChoice> kPlays[] = {
      {"keep", TerminalChoice::kKeep},
      {"clear", TerminalChoice::kClear},
  };
  if (value.empty()) {
    into.settings().terminal = TerminalChoice::kClear;
    return true;
  }
  return ReadChoice(name, value, kPlays, into.settings().terminal, error);
}

bool ReadTerminalSize(std::string_view, std::string_view value, Reading& into,
                      std::string& error) {
  const std::size_t x = value.find('x');
  std::int64_t columns = 0;
  std::int64_t rows = 0;
  std::string ignored;
  if (x == value.npos ||
      !ReadCount("--terminal-size", value.substr(0, x), 1, columns, ignored) ||
      !ReadCount("--terminal-size", value.substr(x + 1), 1, rows, ignored) ||
      columns > kMaxPlayerLinesPerFrame || rows > kMaxPlayerLinesPerFrame) {
    error = "--terminal-size takes COLUMNSxROWS, each 1 to " +
            std::to_string(kMaxPlayerLinesPerFrame) + ", not " +
            ShownValue(value);
    return false;
  }
  into.settings().terminal_columns = static_cast<int>(columns);
  into.settings().terminal_rows = static_cast<int>(rows);
  return true;
}

bool ReadMarker(std::string_view name, std::string_view value, Reading& into,
                std::string& error) {
  const std::size_t colon = value.find(':');
  FrameMarker marker;
  if (!ReadCount(name, value.substr(0, colon), 1, marker.frame, error)) {
    error =
        "--marker takes a frame number, from 1, and a label after a "
        "colon, not " +
        ShownValue(value);
    return false;
  }
  if (colon != value.npos) marker.label = value.substr(colon + 1);
  into.settings().markers.push_back(std::move(marker));
  return true;
}

bool ReadJobs(std::string_view name, std::string_view value, Reading& into,
              std::string& error) {
  std::int64_t jobs = 0;
  if (!ReadCount(name, value, 1, jobs, error) || jobs > kMaxJobs) {
    error = "--jobs takes 1 to " + std::to_string(kMaxJobs) + " threads, not " +
            ShownValue(value);
    return false;
  }
  into.settings().jobs = static_cast<int>(jobs);
  return true;
}

bool ReadMaxInput(std::string_view, std::string_view value, Reading& into,
                  std::string& error) {
  return ReadSize("--max-input", value, into.command.max_input, error);
}

// --max-size SIZE: the most bytes of the SVG, the GIF or the WebP, read as
// --max-input is.
bool ReadMaxSize(std::string_view name, std::string_view value, Reading& into,
                 std::string& error) {
  if (!ReadSize(name, value, into.settings().max_size, error)) return false;
  into.settings().max_size_text = value;
  return true;
}

// --write-element FILE: the module's path, which the checks after the
// reading take in place of FRAMEFILE and PAGE.
bool ReadElementPath(std::string_view name, std::string_view value,
                     Reading& into, std::string& error) {
  if (value.empty()) {
    error =
        std::string(name) + " \"\" names no file (- writes to standard output)";
    return false;
  }
  into.command.page = value;
  return true;
}

// --help and --version: the reading ends at once with their outcome.
template <CommandLine::Outcome kOutcome>
bool EndWith(std::string_view, std::string_view, Reading& into, std::string&) {
  into.command.outcome = kOutcome;
  return true;
}

// The output formats an option is for. When several options given are not
// for the format asked for, the usage error names one of the kind that
// comes first here (kAll never is), and of that kind the one given last.
enum class Formats {
  kAll,
  kCharacterCells,
  kPlayerAndSvg,
  // The player, the SVG, the GIF and the WebP: what shows the cells in
  // colours that move.
  kMoving,
  // The player, the GIF and the WebP: what draws at a font size.
  kPlayerAndPictures,
  // The SVG, the GIF and the WebP: the pictures, of a size to keep under.
  kPictures,
  kPlayer,
  kSvg,
  kClassic
};

constexpr bool IsFor(Formats formats, OutputFormat format) {
  switch (formats) {
    case Formats::kAll:
      return true;
    case Formats::kCharacterCells:
      return format != OutputFormat::kClassic;
    case Formats::kPlayerAndSvg:
      return format == OutputFormat::kPlayer || format == OutputFormat::kSvg ||
             format == OutputFormat::kFragment || format == OutputFormat::kReel;
    case Formats::kMoving:
      return IsFor(Formats::kPlayerAndSvg, format) ||
             format == OutputFormat::kGif || format == OutputFormat::kWebp;
    case Formats::kPlayerAndPictures:
      return IsFor(Formats::kPlayer, format) || format == OutputFormat::kGif ||
             format == OutputFormat::kWebp;
    case Formats::kPictures:
      return format == OutputFormat::kSvg || format == OutputFormat::kGif ||
             format == OutputFormat::kWebp;
    case Formats::kPlayer:
      return format == OutputFormat::kPlayer ||
             format == OutputFormat::kFragment || format == OutputFormat::kReel;
    case Formats::kSvg:
      return format == OutputFormat::kSvg;
    case Formats::kClassic:
      return format == OutputFormat::kClassic;
  }
  return false;
}

// The usage error for an option given with a format it is not for, after
// the option's name.
std::string_view NotForText(Formats formats) {
  switch (formats) {
    case Formats::kAll:
      break;
    case Formats::kCharacterCells:
      return " is for the player page, the SVG, the JSON, the GIF and the "
             "WebP (any --format but classic)";
    case Formats::kPlayerAndSvg:
      return " is for the player page and the SVG (--format player or svg)";
    case Formats::kMoving:
      return " is for the player page, the SVG, the GIF and the WebP "
             "(--format player, svg, gif or webp)";
    case Formats::kPlayerAndPictures:
      return " is for the player, the GIF and the WebP (--format player, "
             "fragment, reel, gif or webp)";
    case Formats::kPictures:
      return " is for the SVG, the GIF and the WebP (--format svg, gif or "
             "webp)";
    case Formats::kPlayer:
      return " is for the player (--format player, fragment or reel)";
    case Formats::kSvg:
      return " is for the SVG (--format svg)";
    case Formats::kClassic:
      return " is for the classic page (--format classic)";
  }
  return "";
}

// What an option takes after it: nothing, a value, or a value only where
// it is given with "=" (--terminal=keep).
enum class Takes { kNothing, kValue, kJoinedValue };

struct Option {
  std::string_view name;
  Takes takes;
  Formats formats;
  // Null for --quiet and --verbose, which are read by being given: the
  // checks after the reading look at whether they were.
  ValueReader read;
};

// Every option of the command, in the order --help tells them.
constexpr Option kOptions[] = {
    {"--lines", Takes::kValue, Formats::kAll, ReadLines},
    {"--separator", Takes::kValue, Formats::kAll, ReadSeparator},
    {"--count-line", Takes::kNothing, Formats::kAll,
     Set<&ConversionSettings::count_line, true>},
    {"--skip-lines", Takes::kValue, Formats::kAll,
     ReadCountInto<&ConversionSettings::skip_lines, 0>},
    {"--first-frame", Takes::kValue, Formats::kAll,
     ReadCountInto<&ConversionSettings::first_frame, 1>},
    {"--last-frame", Takes::kValue, Formats::kAll,
     ReadCountInto<&ConversionSettings::last_frame, 1>},
    {"--marker", Takes::kValue, Formats::kCharacterCells, ReadMarker},
    {"--input", Takes::kValue, Formats::kAll,
     ReadChoiceInto<&ConversionSettings::input, kKinds>},
    {"--timing", Takes::kValue, Formats::kAll,
     ReadName<&ConversionSettings::timing_path, kFile>},
    {"--idle-limit", Takes::kValue, Formats::kCharacterCells, ReadIdleLimit},
    {"--terminal", Takes::kJoinedValue, Formats::kAll, ReadTerminal},
    {"--terminal-size", Takes::kValue, Formats::kCharacterCells,
     ReadTerminalSize},
    {"--cursor", Takes::kValue, Formats::kCharacterCells,
     ReadChoiceInto<&ConversionSettings::cursor, kCursors>},
    {"--format", Takes::kValue, Formats::kAll,
     ReadChoiceInto<&ConversionSettings::format, kFormats>},
    {"--delay", Takes::kValue, Formats::kAll, ReadDelay},
    {"--mode", Takes::kValue, Formats::kClassic,
     ReadChoiceInto<&ConversionSettings::mode, kModes>},
    {"--unlimited", Takes::kNothing, Formats::kClassic,
     Set<&ConversionSettings::limits, StreamLimits::kLifted>},
    // The classic page shows its bytes as windows-1252 and takes that
    // encoding alone, which the checks after the reading tell.
    {"--encoding", Takes::kValue, Formats::kAll, ReadEncoding},
    {"--title", Takes::kValue, Formats::kCharacterCells, ReadTitle},
    {"--loop", Takes::kValue, Formats::kMoving, ReadLoop},
    {"--poster", Takes::kValue, Formats::kPlayerAndSvg,
     ReadCountInto<&ConversionSettings::poster_frame, 1>},
    {"--still", Takes::kValue, Formats::kSvg,
     ReadCountInto<&ConversionSettings::still_frame, 1>},
    {"--max-size", Takes::kValue, Formats::kPictures, ReadMaxSize},
    {"--theme", Takes::kValue, Formats::kMoving, ReadTheme},
    {"--font", Takes::kValue, Formats::kMoving,
     ReadName<&ConversionSettings::font, kFont>},
    {"--fit", Takes::kValue, Formats::kPlayer,
     ReadChoiceInto<&ConversionSettings::fit, kFits>},
    {"--font-size", Takes::kValue, Formats::kPlayerAndPictures, ReadFontSize},
    {"--write-element", Takes::kValue, Formats::kAll, ReadElementPath},
    {"--jobs", Takes::kValue, Formats::kAll, ReadJobs},
    {"--max-input", Takes::kValue, Formats::kAll, ReadMaxInput},
    {"--verbose", Takes::kNothing, Formats::kAll, nullptr},
    {"--quiet", Takes::kNothing, Formats::kAll, nullptr},
    {"--help", Takes::kNothing, Formats::kAll,
     EndWith<CommandLine::Outcome::kHelp>},
    {"--version", Takes::kNothing, Formats::kAll,
     EndWith<CommandLine::Outcome::kVersion>},
};
constexpr std::size_t kNoOption = std::size(kOptions);

// The row of the option named `name`, or kNoOption.
constexpr std::size_t FindOption(std::string_view name) {
  std::size_t row = 0;
  while (row < kNoOption && kOptions[row].name != name) ++row;
  return row;
}

// The row of an option the code names; a name not in the table does not
// compile.
consteval std::size_t RowOf(std::string_view name) {
  const std::size_t row = FindOption(name);
  if (row == kNoOption) throw "no such option";
  return row;
}

// Where each option was given last, by row: one past the index of its
// argument, or 0 where it was not given.
using GivenAt = std::array<std::size_t, kNoOption>;

// The option given that is not for `format`, as the usage error names it
// (see Formats), or null when every option given is for it.
const Option* NotForTheFormat(const GivenAt& given_at, OutputFormat format) {
  const Option* found = nullptr;
  std::size_t found_at = 0;
  for (std::size_t row = 0; row < kNoOption; ++row) {
    const Option& option = kOptions[row];
    if (given_at[row] == 0 || IsFor(option.formats, format)) continue;
    if (found == nullptr || option.formats < found->formats ||
        (option.formats == found->formats && given_at[row] > found_at)) {
      found = &option;
      found_at = given_at[row];
    }
  }
  return found;
}

// The usage error for options given together that do not go together, or
// for one that is not for the format asked for; none when they all fit.
// --count-line with --lines 1 waits until --lines is read as a number.
std::optional<std::string> CombinationError(const ConversionSettings& settings,
                                            const GivenAt& given_at) {
  const auto given = [&given_at](std::size_t row) {
    return given_at[row] != 0;
  };
  if (given(RowOf("--quiet")) && given(RowOf("--verbose"))) {
    return "--quiet and --verbose do not go together";
  }
  if (settings.format == OutputFormat::kClassic && given(RowOf("--encoding")) &&
      settings.encoding != EncodingChoice::kWindows1252) {
    return "the classic page holds one byte a cell, shown as windows-1252; "
           "--format player reads the frame file as UTF-8";
  }
  if (const Option* option = NotForTheFormat(given_at, settings.format)) {
    return std::string(option->name) + std::string(NotForText(option->formats));
  }
  const bool terminal_input = settings.terminal != TerminalChoice::kOff ||
                              settings.input == InputKind::kAsciicast ||
                              settings.input == InputKind::kTypescript ||
                              !settings.timing_path.empty();
  if (settings.format == OutputFormat::kClassic && terminal_input) {
    return "the classic page holds one byte a cell and cannot show a "
           "terminal's screen; --format player plays recordings and "
           "--terminal";
  }
  if (terminal_input && settings.encoding == EncodingChoice::kWindows1252) {
    return "a terminal reads UTF-8; --encoding windows-1252 is for frame "
           "files read as text";
  }
  if (settings.input == InputKind::kTypescript &&
      settings.timing_path.empty()) {
    return "--input typescript needs its timing file (--timing FILE)";
  }
  if (!settings.timing_path.empty() &&
      (settings.input == InputKind::kFrames ||
       settings.input == InputKind::kAsciicast)) {
    return "--timing is for a typescript, not --input " +
           std::string(settings.input == InputKind::kFrames ? "frames"
                                                            : "asciicast");
  }
  if (settings.terminal != TerminalChoice::kOff &&
      (settings.input == InputKind::kAsciicast ||
       settings.input == InputKind::kTypescript ||
       !settings.timing_path.empty())) {
    return "--terminal plays a frame file; a recording is always played "
           "through a terminal";
  }
  if (settings.guess_framing &&
      (given(RowOf("--count-line")) || given(RowOf("--skip-lines")))) {
    return "--lines auto guesses the whole framing; it does not go with "
           "--count-line or --skip-lines";
  }
  if (settings.separated && given(RowOf("--lines"))) {
    return "--separator and --lines do not go together: a separator line "
           "ends each frame";
  }
  if (given(RowOf("--font-size")) && given(RowOf("--fit")) &&
      settings.fit != FitChoice::kNone) {
    return "--font-size is the size of a screen that is not fitted; it goes "
           "with --fit none";
  }
  if (settings.first_frame > settings.last_frame) {
    return "--first-frame " + std::to_string(settings.first_frame) +
           " is after --last-frame " + std::to_string(settings.last_frame);
  }
  return std::nullopt;
}

// The format a PAGE's name asks for when no --format is given: .svg the
// SVG, .json the reel as JSON, .reel the reel's data alone, .gif and .webp
// the pictures, anything else
// (.html, standard output, no extension) the player page. Not the classic page,
// which --format classic, --mode or --unlimited name.
OutputFormat FormatForPage(std::string_view page) {
  const std::size_t slash = page.find_last_of('/');
  const std::string_view name =
      slash == page.npos ? page : page.substr(slash + 1);
  const std::size_t dot = name.find_last_of('.');
  std::string extension;
  if (dot != name.npos && dot > 0) {
    for (const char c : name.substr(dot + 1)) {
      extension += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
  }
  if (extension == "svg") return OutputFormat::kSvg;
  if (extension == "json") return OutputFormat::kJson;
  if (extension == "reel") return OutputFormat::kReel;
  if (extension == "gif") return OutputFormat::kGif;
  if (extension == "webp") return OutputFormat::kWebp;
  return OutputFormat::kPlayer;
}

// The long name a short option stands for: -h is --help, -V --version.
std::optional<std::string_view> ShortOptionName(std::string_view argument) {
  if (argument == "-h") return "--help";
  if (argument == "-V") return "--version";
  return std::nullopt;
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
  Reading reading;
  ConversionSettings& settings = reading.settings();
  settings.jobs =
      static_cast<int>(std::min<std::int64_t>(AvailableProcessors(), kMaxJobs));
  GivenAt given_at{};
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
    const std::string_view name =
        ShortOptionName(argument).value_or(argument.substr(0, equals));
    const std::size_t row = FindOption(name);
    if (row == kNoOption) {
      // A single dash is no option of textreel's, so such an argument is
      // more likely a file's name than a mistyped option.
      return UsageError(
          "unknown option " + ShownValue(argument) +
          (argument.starts_with("--")
               ? ""
               : " (a name that starts with - goes after --, as in "
                 "textreel -- -name.txt page.htm)"));
    }
    const Option& option = kOptions[row];
    std::string_view value;
    if (option.takes == Takes::kNothing) {
      if (equals != argument.npos) {
        return UsageError(std::string(name) + " takes no value");
      }
    } else if (option.takes == Takes::kJoinedValue) {
      if (equals != argument.npos) value = argument.substr(equals + 1);
    } else if (equals != argument.npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      // The next argument is the value whatever it looks like, so that a
      // separator or a delay may start with a dash.
      value = arguments[++i];
    } else {
      return UsageError(std::string(name) + " needs a value");
    }
    if (option.read != nullptr && !option.read(name, value, reading, error)) {
      return UsageError(error);
    }
    if (reading.command.outcome != CommandLine::Outcome::kConvert) {
      return reading.command;
    }
    given_at[row] = i + 1;
  }

  if (const std::size_t at = given_at[RowOf("--write-element")]; at != 0) {
    // The module holds no film: it goes alone.
    for (std::size_t row = 0; row < kNoOption; ++row) {
      if (given_at[row] != 0 && row != RowOf("--write-element")) {
        return UsageError(
            "--write-element writes the element's module "
            "alone; " +
            std::string(kOptions[row].name) + " does not go with it");
      }
    }
    if (!operands.empty()) {
      return UsageError(
          "--write-element writes the element's module alone, "
          "from no FRAMEFILE; unexpected argument " +
          ShownValue(operands[0]));
    }
    reading.command.outcome = CommandLine::Outcome::kWriteElement;
    return std::move(reading.command);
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
  CommandLine& command = reading.command;
  command.frame_file = operands[0];
  command.page = operands[1];
  if (command.page.empty()) {
    return UsageError("PAGE \"\" names no file (- writes to standard output)");
  }

  if (given_at[RowOf("--format")] == 0) {
    settings.format =
        given_at[RowOf("--mode")] != 0 || given_at[RowOf("--unlimited")] != 0
            ? OutputFormat::kClassic
            : FormatForPage(command.page);
  }
  if (std::optional<std::string> combination =
          CombinationError(settings, given_at)) {
    return UsageError(std::move(*combination));
  }
  // Every format but the classic page guesses the framing that no option
  // gives; the classic page keeps the desktop programs' 25 lines unless
  // --lines auto asks.
  const bool framing_given = given_at[RowOf("--lines")] != 0 ||
                             given_at[RowOf("--separator")] != 0 ||
                             given_at[RowOf("--count-line")] != 0 ||
                             given_at[RowOf("--skip-lines")] != 0;
  if (!framing_given && settings.format != OutputFormat::kClassic) {
    settings.guess_framing = true;
  }
  // A font size alone asks for a screen that is not fitted.
  if (given_at[RowOf("--font-size")] != 0) settings.fit = FitChoice::kNone;
  command.verbosity =
      given_at[RowOf("--quiet")] != 0     ? CommandLine::Verbosity::kQuiet
      : given_at[RowOf("--verbose")] != 0 ? CommandLine::Verbosity::kVerbose
                                          : CommandLine::Verbosity::kNormal;

  const std::optional<int> lines =
      ReadSetting("--lines", reading.lines_text, kMinLinesPerFrame,
                  MaxLinesPerFrame(settings.format), command.error);
  const std::optional<int> delay =
      lines ? ReadSetting("--delay", reading.delay_text, kMinDelay, kMaxDelay,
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
  settings.delay_text = KeptDelayText(reading.delay_text);
  command.delay = *delay;
  return std::move(command);
}

}  // namespace textreel
