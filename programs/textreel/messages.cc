/*
 * Builds the wording of textreel's messages: each function makes its text from its arguments alone
 * and returns it, so there is no shared state and no order of calls to keep. File names pass
 * through QuotedName, which rests on Escaped, and ShownValue falls back on it for values that are
 * not plain. Warnings and PageWarnings test one fact after another and append a text for each that
 * holds, so an empty vector means there is nothing to tell. Counts agree in number through
 * Counted; sizes of pages are decimal (PageSizeText), while limits are told in powers of 1024
 * (LimitText).
 */
#include "programs/textreel/messages.h"

#include <cstdio>

#include "converter/player/player_page.h"
#include "converter/svg/svg_writer.h"
#include "converter/text/text_row.h"
#include "converter/text/utf8.h"

namespace textreel {

namespace {

// The parameter is unsigned because a plain char may be signed: byte 0xC3 would then be negative
// and pass the test below 0x20.
bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// Whether a terminal may act on `code_point` rather than show it: a C1
// control (U+0080 to U+009F, NEL and CSI among them), which a terminal that
// takes C1 in UTF-8 runs, a line or paragraph separator (U+2028, U+2029),
// which breaks a message's one line, or a mark or embedding that turns the
// direction of the text after it (U+061C, U+200E, U+200F, U+202A to U+202E,
// U+2066 to U+2069), which makes a name read as another.
bool IsHiddenControl(char32_t code_point) {
  return (code_point >= 0x80 && code_point <= 0x9F) || code_point == 0x061C ||
         code_point == 0x200E || code_point == 0x200F || code_point == 0x2028 ||
         code_point == 0x2029 ||
         (code_point >= 0x202A && code_point <= 0x202E) ||
         (code_point >= 0x2066 && code_point <= 0x2069);
}

// The bytes at the start of `text` that Escaped shows as \xHH: a control
// byte, or the whole UTF-8 sequence of a hidden control; 0 for none.
std::size_t EscapedLength(std::string_view text) {
  // `text` must not be empty, since front() has no meaning then. Escaped calls this only while
  // bytes remain, and ShownValue only at offsets inside the value.
  const unsigned char lead = static_cast<unsigned char>(text.front());
  if (IsControl(lead)) return 1;
  // ASCII is settled without decoding: no hidden control lies below U+0080.
  if (lead < 0x80) return 0;
  const text::Utf8Step step = text::ReadUtf8(
      reinterpret_cast<const unsigned char*>(text.data()), text.size());
  // A malformed sequence gives 0 like ordinary text, so its bytes are shown unchanged. The bytes
  // C2 85 (U+0085) give 2, E2 80 AE (U+202E) gives 3, and C3 A9 (U+00E9) gives 0.
  return step.valid && IsHiddenControl(step.code_point) ? step.length : 0;
}

// "1 line" or "3 lines".
std::string Counted(std::int64_t count, std::string_view one,
                    std::string_view many) {
  // Only a count of exactly 1 takes `one`, so 0 reads "0 lines". Callers put the verb into both
  // phrases where it has to agree too.
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// `bytes` in whole `unit`s, rounded to the nearest.
std::string Rounded(std::uint64_t bytes, std::uint64_t unit) {
  // Adding half a unit before the truncating division rounds a half up: with a unit of 1000, 1499
  // gives 1 and 1500 gives 2.
  return std::to_string((bytes + unit / 2) / unit);
}

// A limit of whole megabytes (of 1000 KB), in MB.
std::string Megabytes(std::uint64_t bytes) {
  // The division drops any remainder, which is exact only for the whole megabytes this expects;
  // 2,500,000 would read "2 MB".
  return std::to_string(bytes / 1'000'000) + " MB";
}

// What an output that a browser is slow to show is, and the limit past
// which `output` is.
std::string SlowToShowText(const std::string& what, std::string_view output,
                           std::uint64_t limit) {
  return what + "; a browser takes more than a few seconds to show " +
         std::string(output) + " past " + Megabytes(limit);
}

// How the encoding was chosen for data that is not all UTF-8: what is and
// is not UTF-8 in it, and where the first byte that is not stands.
std::string EncodingGuessText(const ReaderFindings& findings) {
  return Counted(findings.guessed_invalid_sequences, "byte sequence is",
                 "byte sequences are") +
         " no UTF-8 (the first at line " +
         std::to_string(findings.first_invalid_line) + ", column " +
         std::to_string(findings.first_invalid_column) + ") against " +
         Counted(findings.guessed_multibyte_sequences,
                 "UTF-8 character of more than one byte",
                 "UTF-8 characters of more than one byte") +
         "; the file is read as " +
         (findings.guessed_windows_1252 ? "windows-1252" : "UTF-8");
}

// What follows the warning of leftover lines: the frame heights that
// would divide the file, when some do.
std::string DividingText(const ReaderFindings& findings) {
  const int shorter = findings.shorter_dividing_frame;
  const int longer = findings.longer_dividing_frame;
  // A height of 0 stands for none found. The empty result lets Warnings append this text without a
  // test of its own.
  if (shorter == 0 && longer == 0) return "";
  // Heights 24 and 26 give "24 or 26"; a single one that is not 0 stands alone.
  const std::string heights =
      shorter != 0 && longer != 0
          ? std::to_string(shorter) + " or " + std::to_string(longer)
          : std::to_string(shorter != 0 ? shorter : longer);
  return "; frames of " + heights + " lines would divide the file";
}

// `text` as a shell reads it back: in single quotes, a quote in it as '\''.
std::string ShellQuoted(std::string_view text) {
  // An empty text becomes '', which a shell still reads as one empty argument.
  std::string quoted = "'";
  for (const char c : text) {
    // Between single quotes a shell takes every character literally but the quote itself, so that
    // one closes the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  return quoted + "'";
}

}  // namespace

// Takes `text` from the front, a whole escaped sequence or one plain byte at a time, until nothing
// is left.
std::string Escaped(std::string_view text) {
  std::string shown;
  // A lower bound: no byte is dropped, while each escaped byte grows to four characters.
  shown.reserve(text.size());
  while (!text.empty()) {
    const std::size_t escaped = EscapedLength(text);
    if (escaped == 0) {
      // Doubling the backslash keeps a name that really holds the four characters \x1B apart from
      // one that holds the byte 0x1B.
      if (text.front() == '\\') shown += '\\';
      shown += text.front();
      // A longer character is copied byte by byte. Its continuation bytes cannot start a valid
      // sequence, so EscapedLength gives 0 for each of them in turn.
      text.remove_prefix(1);
      continue;
    }
    for (const char c : text.substr(0, escaped)) {
      // Room for the backslash, the x, two hex digits and the ending null.
      char escape[5];
      // Without the cast, a signed char of 0x9B would widen to a negative int, print as FFFFFF9B
      // and be cut to \xFF by the buffer's size.
      std::snprintf(escape, sizeof escape, "\\x%02X",
                    static_cast<unsigned char>(c));
      shown += escape;
    }
    text.remove_prefix(escaped);
  }
  return shown;
}

std::string QuotedName(std::string_view name) {
  std::string quoted = "\"";
  for (const char c : Escaped(name)) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

std::string ShownValue(std::string_view value) {
  // An empty value counts as not plain, so it shows as "" instead of leaving a gap in the message.
  bool plain = !value.empty();
  for (std::size_t k = 0; k < value.size(); ++k) {
    const char c = value[k];
    // Asking at every byte offset is enough to find a hidden control, since the offset of its
    // first byte is among them; offsets inside a character give 0.
    if (EscapedLength(value.substr(k)) > 0 || c == ' ' || c == '"' ||
        c == '\\') {
      plain = false;
    }
  }
  return plain ? std::string(value) : QuotedName(value);
}

std::string SameFileText(std::string_view frame_file, std::string_view page) {
  // Both names are told because one file can be spelled two ways, such as a.txt and ./a.txt.
  return "FRAMEFILE " + QuotedName(frame_file) + " and PAGE " +
         QuotedName(page) + " are the same file; the page would replace it";
}

std::optional<std::string> FramePastTheEndText(
    const ConversionSettings& settings, std::int64_t frame_count) {
  // The order of the rows decides what is told when both frames are past the end: only --poster,
  // as the loop returns at the first.
  const struct {
    std::string_view option;
    std::int64_t frame;
  } chosen[] = {{"--poster", settings.poster_frame},
                {"--still", settings.still_frame}};
  for (const auto& [option, frame] : chosen) {
    // With 10 frames, --poster 12 gives "the page holds 10 frames". With 0 frames, frame 1 passes
    // and frame 2 gives "the page holds none".
    if (frame > 1 && frame > frame_count) {
      return std::string(option) + " " + std::to_string(frame) +
             " is past the last frame; the page holds " +
             (frame_count == 0 ? std::string("none")
                               : Counted(frame_count, "frame", "frames"));
    }
  }
  return std::nullopt;
}

std::string FailureText(const Status& status, SourceRefusal refusal,
                        std::uint64_t input_limit) {
  std::string text =
      std::string(status.action()) + " " + QuotedName(status.path()) + ": ";
  // A refusal outranks the status's own reason, which is used only when no refusal applies.
  // `input_limit` matters to the second case alone.
  switch (refusal) {
    case SourceRefusal::kChangedWhileRead:
      return text + "it changed while it was read";
    case SourceRefusal::kPastInputLimit:
      return text + "it holds more than " + LimitText(input_limit) +
             ", the --max-input limit";
    case SourceRefusal::kNone:
      break;
  }
  return text + status.Reason();
}

std::vector<std::string> Warnings(const RunResult& run) {
  std::vector<std::string> warnings;
  // A 0x1A inside a frame is why its lines make no whole frame; telling
  // both would tell the same lines twice.
  if (run.findings.ended_inside_a_frame) {
    warnings.push_back(
        "the data ends at a 0x1A byte inside a frame; its lines are left out");
  } else if (run.findings.leftover_lines > 0) {
    // For 3 lines left over from frames of 25: "the last 3 lines make no whole frame of 25; left
    // out", followed by the dividing heights if there are any.
    warnings.push_back(
        (run.findings.leftover_lines == 1
             ? std::string("the last line makes")
             : "the last " + std::to_string(run.findings.leftover_lines) +
                   " lines make") +
        " no whole frame of " +
        std::to_string(run.findings.lines_per_whole_frame) + "; left out");
    // back() is the warning pushed just above, so both parts stay one message.
    warnings.back() += DividingText(run.findings);
  }
  // The unit follows how the reader cut: by columns or by bytes. Both wordings below share it.
  const std::string cut_length =
      run.findings.cut_in_columns
          ? std::to_string(text::kMaxColumns) + " columns"
          : std::string("255 bytes");
  if (run.findings.cut_lines == 1) {
    warnings.push_back("line " + std::to_string(run.findings.first_cut_line) +
                       " was longer than " + cut_length + " and was cut");
  } else if (run.findings.cut_lines > 1) {
    warnings.push_back(std::to_string(run.findings.cut_lines) +
                       " lines were longer than " + cut_length +
                       " and were cut, the first at line " +
                       std::to_string(run.findings.first_cut_line));
  }
  // This counter and invalid_sequences below are separate: this one explains the choice of
  // encoding, that one tells what is shown as U+FFFD.
  if (run.findings.guessed_invalid_sequences > 0) {
    warnings.push_back(EncodingGuessText(run.findings));
  }
  if (run.findings.tall_frames > 0) {
    warnings.push_back(
        Counted(run.findings.tall_frames, "frame is", "frames are") +
        " taller than " + std::to_string(kMaxPlayerLinesPerFrame) +
        " rows; the rows after that are left out");
  }
  if (run.findings.invalid_sequences > 0) {
    warnings.push_back(Counted(run.findings.invalid_sequences,
                               "byte sequence is", "byte sequences are") +
                       " no valid UTF-8; shown as U+FFFD");
  }
  // Two different counts are told: the clusters that were too long, and the code points dropped
  // from them together.
  if (run.findings.long_clusters > 0) {
    warnings.push_back(
        Counted(run.findings.long_clusters, "grapheme cluster holds",
                "grapheme clusters hold") +
        " more than " + std::to_string(text::kMaxCellCodePoints) +
        " code points; the " +
        std::to_string(run.findings.dropped_code_points) +
        " past that are left out");
  }
  if (run.findings.dropped_escapes > 0) {
    warnings.push_back(Counted(run.findings.dropped_escapes,
                               "escape sequence other than a colour was",
                               "escape sequences other than colours were") +
                       " dropped");
  }
  if (run.findings.bad_count_lines > 0) {
    warnings.push_back(Counted(run.findings.bad_count_lines, "count line held",
                               "count lines held") +
                       " no number; " +
                       (run.findings.bad_count_lines == 1
                            ? "its frame is"
                            : "their frames are") +
                       " shown for 1 tick");
  }
  // Equal counts mean that nothing was left out at the limits, and nothing is told.
  if (run.frames_kept < run.frame_count) {
    warnings.push_back("kept " + std::to_string(run.frames_kept) + " of " +
                       std::to_string(run.frame_count) +
                       " frames; --unlimited keeps them all");
  }
  return warnings;
}

std::string Summary(const ConversionResult& result, bool count_line,
                    int delay) {
  const RunResult& run = result.run;
  // Rows come before columns: 10 frames of 25 rows and 80 columns read "10 frames of 25 x 80".
  std::string text = Counted(run.frames_kept, "frame", "frames") + " of " +
                     std::to_string(run.frame_height) + " x " +
                     std::to_string(run.frame_width);
  // A recording's own time wins over the count lines. Frames with neither get no running time at
  // all.
  if (result.recording_milliseconds > 0) {
    text += ", " + RunningTimeText(result.recording_milliseconds);
  } else if (count_line) {
    // Ticks times the delay give milliseconds: 40 ticks at 300 ms are 12,000 ms, told as "0:12 at
    // 300 ms".
    text += ", " + RunningTimeText(run.ticks_kept * delay) + " at " +
            std::to_string(delay) + " ms";
  }
  return text + ", page " + PageSizeText(result.page_size);
}

std::optional<std::string> GuessedText(const ConversionResult& result) {
  // The optional has to be tested before it is read. A guess of kWholeFile is not turned away
  // here, so it is told as a --lines option, and PageWarnings adds that no framing was found.
  if (!result.framing_guess ||
      result.framing_guess->found == FramingFound::kNoLines) {
    return std::nullopt;
  }
  const FramingGuess& guess = *result.framing_guess;
  std::string text = "guessed";
  // A separator is told without --lines, matching CombinationError in the options, which rejects
  // the two together.
  if (guess.separated) {
    // Quoted for a shell instead of escaped for display, so that the option can be pasted into a
    // command.
    text += " --separator " + ShellQuoted(guess.separator.view());
  } else {
    if (guess.count_line) text += " --count-line";
    text += " --lines " + std::to_string(guess.lines_per_frame);
  }
  // Left out at 0, which is the option's default.
  if (guess.skip_lines > 0) {
    text += " --skip-lines " + std::to_string(guess.skip_lines);
  }
  return text + " (" + Counted(result.run.frame_count, "frame", "frames") + ")";
}

std::string PageSizeText(std::uint64_t bytes) {
  if (bytes == 1) return "1 byte";
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  // KB runs on to 10,000,000 bytes, which keeps more digits than MB would: 9,999,999 bytes round
  // to "10000 KB", and one byte more gives "10 MB".
  if (bytes < 10'000'000) return Rounded(bytes, 1000) + " KB";
  return Rounded(bytes, 1'000'000) + " MB";
}

std::string LimitText(std::uint64_t bytes) {
  constexpr std::string_view kUnits[] = {"GiB", "MiB", "KiB"};
  for (int k = 0; k < 3; ++k) {
    // The shift is 30, 20 and then 10, in step with kUnits, so the largest fitting unit wins.
    const std::uint64_t unit = std::uint64_t{1} << (30 - 10 * k);
    // The size test keeps out 0, which every unit divides, so that it reads "0 bytes". 1.5 GiB is
    // no whole number of GiB and becomes "1536 MiB"; 1500 stays "1500 bytes".
    if (bytes >= unit && bytes % unit == 0) {
      return std::to_string(bytes / unit) + " " + std::string(kUnits[k]);
    }
  }
  return Counted(static_cast<std::int64_t>(bytes), "byte", "bytes");
}

std::string RunningTimeText(std::int64_t milliseconds) {
  // Rounding comes before the split into fields, so a carry reaches the minutes and hours: 59,600
  // ms is "1:00", not "0:60", and 3,599,500 ms is "1:00:00".
  const std::int64_t seconds = (milliseconds + 500) / 1000;
  // Even the largest int64_t of milliseconds makes only 13 digits of hours, which fit with :mm:ss
  // and the null.
  char text[32];
  if (seconds >= 3600) {
    // The casts match %lld, since int64_t may be long on one platform and long long on another.
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld",
                  static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60),
                  static_cast<long long>(seconds % 60));
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld",
                  static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
  }
  return text;
}

std::vector<std::string> PageWarnings(const ConversionResult& result,
                                      const ConversionSettings& settings) {
  std::vector<std::string> warnings;
  if (result.framing_guess &&
      result.framing_guess->found == FramingFound::kWholeFile) {
    const FramingGuess& guess = *result.framing_guess;
    // A file of 1500 lines guessed at 1000 a frame is told as frames of 1000 lines; one of 40
    // lines that all fit is told as "one frame of all 40 lines".
    warnings.push_back(
        "found no framing in the lines (a first line giving the height, "
        "count lines, a separator line or a shape that repeats); " +
        (guess.line_count > guess.lines_per_frame
             ? "shown as frames of " + std::to_string(guess.lines_per_frame) +
                   " lines, the most a frame may have"
             : "shown as one frame of all " +
                   Counted(guess.line_count, "line", "lines")));
  }
  // An empty page is told once: the range is named as the cause when it starts after frame 1,
  // otherwise the plain fact is told.
  if (result.run.frame_count == 0 && settings.first_frame > 1) {
    warnings.push_back("--first-frame " + std::to_string(settings.first_frame) +
                       " is past the last frame; the page holds none");
  } else if (result.run.frame_count == 0) {
    warnings.push_back("the page holds no frame");
  }
  // Told unless the user named the encoding the page shows.
  if (result.utf8_for_classic && result.page_written &&
      settings.encoding != EncodingChoice::kWindows1252) {
    warnings.push_back(
        "the frame file is UTF-8, and the classic page shows each of its "
        "bytes as a windows-1252 character; --format player shows its "
        "characters");
  }
  if (result.frames_too_short > 0) {
    // One counter serves two causes, and the format picks the wording. For the SVG, a loop of
    // 1,000,000 seconds has steps of 10 ms.
    const bool picture = settings.format == OutputFormat::kGif ||
                         settings.format == OutputFormat::kWebp;
    warnings.push_back(
        Counted(result.frames_too_short, "frame is", "frames are") +
        (picture ? " shorter than browsers show a frame of the picture for "
                   "(they show one of 10 ms or less for 100 ms)"
                 : " too short for the SVG to time in a loop this long (its "
                   "steps are a hundred-millionth of the loop)") +
        "; each is shown as part of the frame before it");
  }
  const TitleFacts& title = result.title;
  // Holds the title's full width before the cut, or 0 when nothing was cut.
  if (title.cut_from_columns > 0) {
    warnings.push_back("the title is " +
                       std::to_string(title.cut_from_columns) +
                       " columns wide; the columns past " +
                       std::to_string(text::kMaxColumns) + " are left out");
  }
  // A tab after 3 columns, for example, becomes 5 blanks and ends at column 8.
  if (title.tabs > 0) {
    warnings.push_back(Counted(title.tabs, "tab", "tabs") + " of the title " +
                       (title.tabs == 1 ? "is" : "are") +
                       " shown as blanks to the next multiple of 8 columns");
  }
  if (title.long_clusters > 0) {
    warnings.push_back(
        Counted(title.long_clusters, "grapheme cluster", "grapheme clusters") +
        " of the title " + (title.long_clusters == 1 ? "holds" : "hold") +
        " more than " + std::to_string(text::kMaxCellCodePoints) +
        " code points; the " + std::to_string(title.dropped_code_points) +
        " past that are left out");
  }
  // Measured on the whole file, while the player's test below measures only its data. A size equal
  // to the limit draws no warning in either.
  if (settings.format == OutputFormat::kSvg &&
      result.page_size > svg::kSvgBytesShownSoon) {
    warnings.push_back(
        SlowToShowText("the SVG is " + PageSizeText(result.page_size), "an SVG",
                       svg::kSvgBytesShownSoon));
  }
  // The element reads a fragment's or a .reel file's data as the page's.
  const bool player_data = settings.format == OutputFormat::kPlayer ||
                           settings.format == OutputFormat::kFragment ||
                           settings.format == OutputFormat::kReel;
  if (player_data && result.data_size > player::kPlayerDataShownSoon) {
    warnings.push_back(SlowToShowText(
        "the page holds " + PageSizeText(result.data_size) + " of data",
        "a player page", player::kPlayerDataShownSoon));
  }
  return warnings;
}

}  // namespace textreel
