// The settings of a conversion and the rules by which their texts are read.
//
// Both the window's fields and the command line give LinesPerFrame and the
// delay as text; this file holds the one number rule they share, the ranges
// and the messages for a rejected value, and the form in which the delay
// text reaches the page. It shows nothing itself.

#ifndef TEXTREEL_CONVERTER_SETTINGS_H_
#define TEXTREEL_CONVERTER_SETTINGS_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/fixed_string.h"

namespace textreel {

// How each frame is recorded: against the frame before it, or against the
// first frame. It also decides where the page resets its text.
enum class EncodingMode { kDelta, kKeyFrame };

// Whether the two change streams stop at their fixed sizes. Lifted limits
// let a page hold every frame of a long file, at the price of storage that
// grows with it.
enum class StreamLimits { kCapped, kLifted };

// What a conversion writes: the classic page (the desktop programs' only
// one), or one of the outputs that read the frame file as characters: the
// player page, the animated SVG and the reel as JSON for other tools.
// kFragment is the player as an HTML fragment, a <text-reel> element
// holding its reel; kReel the reel's compressed data alone, for an
// element's src.
enum class OutputFormat {
  kClassic,
  kPlayer,
  kSvg,
  kJson,
  kFragment,
  kReel,
  kGif,
  kWebp
};

// How the player page reads the frame file's bytes: UTF-8 when the whole
// file is valid UTF-8 (kAuto), or as told. The classic page holds one byte
// a cell.
enum class EncodingChoice { kAuto, kUtf8, kWindows1252 };

// How often the player page plays the animation: forever, once, or
// `times` times; after the last play it stops on the last frame.
struct LoopSetting {
  enum class Kind { kForever, kOnce, kTimes };
  Kind kind = Kind::kForever;
  std::int64_t times = 0;
};

// What the frame file is: lines of text that make frames, or a terminal
// recording (an asciicast file, or a typescript with its timing file);
// found from its content unless told.
enum class InputKind { kFound, kFrames, kAsciicast, kTypescript };

// How a frame file's lines become cells: read as text (colour sequences
// kept, every other escape sequence dropped), or written to a terminal,
// whose screen after each frame is the frame, on a screen cleared before
// each frame or kept from the frame before.
enum class TerminalChoice { kOff, kClear, kKeep };

// Whether frames show the terminal's cursor: by default a recording's do
// and a frame file's do not.
enum class CursorChoice { kDefault, kShow, kHide };

// The colours the player page and the SVG show: the system's scheme, dark
// or light (auto), one of them always, or a theme file's (theme_path).
enum class ThemeChoice { kAuto, kDark, kLight, kFile };

// How the player fits the screen into the space it is given: to its width
// and its height at once (both), to one of them, or not at all (none), at
// a font size of its own (font_size, in CSS pixels; 0 for the page's).
enum class FitChoice { kBoth, kWidth, kHeight, kNone };

// How a recording's long pauses are cut: as its header says (not at all
// where it says nothing), not at all, or to `microseconds`.
struct IdleLimit {
  enum class Kind { kFromRecording, kNone, kLimit };
  Kind kind = Kind::kFromRecording;
  std::int64_t limit = 0;
};

// A chapter a frame file's frames are given: it begins at `frame` (from 1,
// counted after framing) and is named `label` (maybe empty).
struct FrameMarker {
  std::int64_t frame = 1;
  std::string label;
};

inline constexpr int kMinLinesPerFrame = 1;
inline constexpr int kMaxLinesPerFrame = 50;
// The player page's frames may be this tall, and its rows this wide.
inline constexpr int kMaxPlayerLinesPerFrame = 1000;

constexpr int MaxLinesPerFrame(OutputFormat format) {
  return format == OutputFormat::kClassic ? kMaxLinesPerFrame
                                          : kMaxPlayerLinesPerFrame;
}
// The font sizes --font-size takes, in pixels.
inline constexpr int kMinFontSize = 4;
inline constexpr int kMaxFontSize = 256;
inline constexpr int kMinDelay = 1;
inline constexpr int kMaxDelay = 10000;
inline constexpr std::string_view kDefaultLinesPerFrameText = "25";
inline constexpr std::string_view kDefaultDelayText = "300";
inline constexpr std::string_view kLinesPerFrameMessage =
    "Lines per frame value invalid  (0>lpf<51)  !";
// The delay's message names "lpf" and the range the way the system always
// has; it is the system's own text, kept letter for letter.
inline constexpr std::string_view kDelayMessage =
    "Delay value invalid  (0>lpf<10001)  !";

// The delay's text as the page writes it after "var delay=".
using DelayTextString = FixedString<32>;

// Everything a conversion is told: the two settings fields, the mode and
// the stream limits. The delay reaches the page as the text that was read
// (PageDelayText), so the text is the one form of it kept.
struct ConversionSettings {
  int lines_per_frame = 25;
  DelayTextString delay_text{kDefaultDelayText};
  EncodingMode mode = EncodingMode::kDelta;
  StreamLimits limits = StreamLimits::kCapped;
  // Threads the classic page's frames may be encoded on, in ranges of
  // frames read and encoded at once: only with the limits lifted and
  // frames of a fixed number of lines, where a range's frames can be found
  // by counting lines, and the character road's frames, read in ranges on
  // them. The desktop programs keep one. How the work is split is a
  // WorkSplit's (work_split.h).
  int jobs = 1;
  // How the frame file's lines make frames (the desktop programs keep the
  // defaults: every lines_per_frame lines one frame).
  //
  // With a separator, a line equal to it (as read, cut at 255 bytes) ends a
  // frame and is not shown; frames may differ in height, and each is padded
  // with blank rows to the tallest; lines_per_frame is not used. A last
  // frame not followed by a separator is still a frame.
  bool separated = false;
  FixedString<255> separator;
  // The first line of each frame holds how many ticks the frame is shown,
  // a decimal number with blanks around it allowed; it is not a row. A
  // count line that is no number, or 0, counts as 1.
  bool count_line = false;
  // Lines at the start that are a header, not frames.
  std::int64_t skip_lines = 0;
  // The framing above is guessed from the frame file's lines
  // (reading/framing_guess.h) rather than taken as it stands; a
  // recording is not framed.
  bool guess_framing = false;
  // The frames converted, 1-based and inclusive, counted after framing.
  std::int64_t first_frame = 1;
  std::int64_t last_frame = kLastFrame;

  static constexpr std::int64_t kLastFrame = INT64_MAX;

  // The output, and how the player page reads and plays (the classic page
  // uses none of these).
  OutputFormat format = OutputFormat::kClassic;
  EncodingChoice encoding = EncodingChoice::kAuto;
  // The page's title; none for the recording's own or the frame file's
  // name without its extension, and empty for a page without a heading.
  std::optional<std::string> title;
  // The colours, and the font put first in the font stack (empty for
  // none). A recording's own theme applies only with ThemeChoice::kAuto
  // left as it is (theme_given false).
  ThemeChoice theme = ThemeChoice::kAuto;
  bool theme_given = false;
  std::string theme_path;
  std::string font;
  FitChoice fit = FitChoice::kBoth;
  int font_size = 0;
  LoopSetting loop;
  // The frame shown under reduced motion, from 1.
  std::int64_t poster_frame = 1;
  // Above 0: the SVG shows this frame alone, still.
  std::int64_t still_frame = 0;
  // Above 0: the most bytes of the output (size_budget.h), and the budget
  // as it was given, for the warning.
  std::uint64_t max_size = 0;
  std::string max_size_text;

  // Terminals, for the character road alone: what the input is, the
  // timing file of a typescript, how a frame file is played through a
  // terminal and on a screen of what size (0 for the input's own), how
  // pauses are cut, whether the cursor shows, and the chapters of a frame
  // file.
  InputKind input = InputKind::kFound;
  std::string timing_path;
  TerminalChoice terminal = TerminalChoice::kOff;
  int terminal_columns = 0;
  int terminal_rows = 0;
  IdleLimit idle_limit;
  CursorChoice cursor = CursorChoice::kDefault;
  std::vector<FrameMarker> markers;
};

// Reads a settings number: leading spaces (not tabs), an optional "+" or
// "-", then decimal digits, or "$" and hexadecimal digits, to the very end
// of `text`. Anything else, a trailing blank included, gives no number.
// Values beyond the int64 range saturate, so they still fail a range test.
std::optional<std::int64_t> ParseFieldNumber(std::string_view text);

// The delay text as the page's script must see it. A plain decimal text
// (leading blanks, an optional "+", a first digit other than 0) is kept as
// it is; a "$" hexadecimal text or one with leading zeros, which the script
// would not read as the same number, becomes the decimal form of its value.
// A text that is no number is kept as it is.
DelayTextString PageDelayText(std::string_view delay_text);

// The delay text that ConversionSettings keeps for `delay_text`, a text
// whose number passed the range check: the text itself when it fits,
// otherwise (a command line may hold any number of leading blanks) the
// decimal form of its number, so that the page gets the delay that was
// accepted.
DelayTextString KeptDelayText(std::string_view delay_text);

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_SETTINGS_H_
