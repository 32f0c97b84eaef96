#include "programs/textreel/messages.h"

#include <cstdio>

#include "converter/classic/page_writer.h"
#include "converter/text/text_row.h"

namespace textreel {

namespace {

bool IsControl(unsigned char byte) { return byte < 0x20 || byte == 0x7F; }

// "1 line" or "3 lines".
std::string Counted(std::int64_t count, std::string_view one,
                    std::string_view many) {
  return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

// `bytes` in whole `unit`s, rounded to the nearest.
std::string Rounded(std::uint64_t bytes, std::uint64_t unit) {
  return std::to_string((bytes + unit / 2) / unit);
}

}  // namespace

std::string Escaped(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (IsControl(byte)) {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    } else if (c == '\\') {
      shown += "\\\\";
    } else {
      shown += c;
    }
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
  bool plain = !value.empty();
  for (const char c : value) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if (IsControl(byte) || c == ' ' || c == '"' || c == '\\') plain = false;
  }
  return plain ? std::string(value) : QuotedName(value);
}

std::string FailureText(const Status& status, SourceRefusal refusal,
                        std::uint64_t input_limit) {
  std::string text =
      std::string(status.action()) + " " + QuotedName(status.path()) + ": ";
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
    warnings.push_back(
        (run.findings.leftover_lines == 1
             ? std::string("the last line makes")
             : "the last " + std::to_string(run.findings.leftover_lines) +
                   " lines make") +
        " no whole frame of " +
        std::to_string(run.findings.lines_per_whole_frame) + "; left out");
  }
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
  std::string text = Counted(run.frames_kept, "frame", "frames") + " of " +
                     std::to_string(run.frame_height) + " x " +
                     std::to_string(run.frame_width);
  if (count_line) {
    text += ", " + RunningTimeText(run.ticks_kept * delay) + " at " +
            std::to_string(delay) + " ms";
  }
  return text + ", page " + PageSizeText(result.page_size);
}

std::string PageSizeText(std::uint64_t bytes) {
  if (bytes == 1) return "1 byte";
  if (bytes < 1000) return std::to_string(bytes) + " bytes";
  if (bytes < 10'000'000) return Rounded(bytes, 1000) + " KB";
  return Rounded(bytes, 1'000'000) + " MB";
}

std::string LimitText(std::uint64_t bytes) {
  constexpr std::string_view kUnits[] = {"GiB", "MiB", "KiB"};
  for (int k = 0; k < 3; ++k) {
    const std::uint64_t unit = std::uint64_t{1} << (30 - 10 * k);
    if (bytes >= unit && bytes % unit == 0) {
      return std::to_string(bytes / unit) + " " + std::string(kUnits[k]);
    }
  }
  return Counted(static_cast<std::int64_t>(bytes), "byte", "bytes");
}

std::string RunningTimeText(std::int64_t milliseconds) {
  const std::int64_t seconds = (milliseconds + 500) / 1000;
  char text[32];
  if (seconds >= 3600) {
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
  if (result.run.frame_count == 0 && settings.first_frame > 1) {
    warnings.push_back("--first-frame " + std::to_string(settings.first_frame) +
                       " is past the last frame; the page holds none");
  }
  if (result.frames_too_short > 0) {
    warnings.push_back(
        Counted(result.frames_too_short, "frame is", "frames are") +
        " too short for the SVG to time in a loop this long (its steps are a "
        "hundred-millionth of the loop); each is shown as part of the frame "
        "before it");
  }
  if (result.longest_literal > kLongestScriptString) {
    warnings.push_back(
        "the page's change stream is " +
        std::to_string(result.longest_literal) +
        " characters long; browsers run no script with a string past " +
        std::to_string(kLongestScriptString) + ", so the page will not play");
  }
  return warnings;
}

}  // namespace textreel
