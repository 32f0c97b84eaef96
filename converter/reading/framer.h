// The one framer: how the lines of a frame file make frames, for every
// reader of frames (the classic survey, the character road's reel).
//
// Frames are every lines_per_frame lines, or the lines between separator
// lines; the first line of each frame may be a count line, which says for
// how many ticks the frame is shown; header lines at the start are left
// out, and so are frames outside the range asked for. The framer is handed
// the lines one by one and tells its consumer where frames begin and end
// and which lines are their rows. What a row becomes (bytes cut at 255, or
// cells of characters cut at 1000 columns), how tall a frame may be, and
// what a file without lines gives, is the consumer's.

#ifndef TEXTREEL_CONVERTER_READING_FRAMER_H_
#define TEXTREEL_CONVERTER_READING_FRAMER_H_

#include <cstdint>
#include <string_view>

#include "converter/fixed_string.h"
#include "converter/reading/line_source.h"
#include "converter/settings.h"

namespace textreel {

// The longest a count line may hold a frame; larger counts hold it this
// long, so that one line cannot make a page of millions of ticks.
inline constexpr int kMaxFrameTicks = 10000;

// The ticks a count line stands for: a decimal number with blanks and tabs
// around it allowed, at most kMaxFrameTicks. A line that holds no number,
// or 0, stands for 1 and is counted in `bad` when `bad` is given.
int CountLineTicks(std::string_view line, std::int64_t* bad);

// How the lines of a frame file make frames: the framing fields of the
// settings.
struct Framing {
  explicit Framing(const ConversionSettings& settings);

  // Every lines_per_frame lines one frame, nothing else: the survey's
  // quick path.
  bool plain() const;
  // The rows of a frame of fixed framing: the lines per frame less the
  // count line.
  int fixed_rows() const { return lines_per_frame - (count_line ? 1 : 0); }

  int lines_per_frame = 25;
  bool separated = false;
  FixedString<kLineCapacity> separator;
  bool count_line = false;
  std::int64_t skip_lines = 0;
  std::int64_t first_frame = 1;
  std::int64_t last_frame = ConversionSettings::kLastFrame;
};

// What the reader met on the way, for the warnings a program gives.
struct ReaderFindings {
  // Lines after the last whole frame that make no frame of their own (with
  // fixed framing), and how many lines a whole frame has.
  std::int64_t leftover_lines = 0;
  int lines_per_whole_frame = 0;
  // For leftover lines: the frame heights nearest to that, below and
  // above, that would divide the lines after the header into whole
  // frames, within the format's limit (0 where none does).
  int shorter_dividing_frame = 0;
  int longer_dividing_frame = 0;
  // Lines longer than 255 bytes, cut there, and the number (from 1) of the
  // first of them.
  std::int64_t cut_lines = 0;
  std::int64_t first_cut_line = 0;
  // Count lines that held no number, or 0, and counted as 1.
  std::int64_t bad_count_lines = 0;
  // The data ended at a 0x1A byte in the middle of a frame: the lines of
  // that frame before it are among the leftover lines.
  bool ended_inside_a_frame = false;

  // Read as characters (the player page): what a cut line is cut at, in
  // columns rather than bytes; invalid UTF-8 sequences, each shown as
  // U+FFFD; escape sequences other than colours, dropped; and frames taller
  // than the rows a frame may have, whose further rows are left out;
  // clusters of more code points than a cell keeps, and the code points
  // dropped from them.
  bool cut_in_columns = false;
  std::int64_t invalid_sequences = 0;
  std::int64_t dropped_escapes = 0;
  std::int64_t tall_frames = 0;
  std::int64_t long_clusters = 0;
  std::int64_t dropped_code_points = 0;
  // With the encoding chosen from the bytes, for data that is not all
  // UTF-8: its invalid sequences and its valid ones of more than one byte,
  // the line and column (from 1) where the first invalid one begins, and
  // whether the choice was windows-1252 rather than UTF-8.
  std::int64_t guessed_invalid_sequences = 0;
  std::int64_t guessed_multibyte_sequences = 0;
  std::int64_t first_invalid_line = 0;
  std::int64_t first_invalid_column = 0;
  bool guessed_windows_1252 = false;
};

// Frames the lines it is handed, one at a time, and tells `Consumer`:
//
//   BeginFrame()                 a frame in the range begins: at its first
//                                line, or at its end for a frame of none
//   Row(line, line_number)       a line of that frame that is a row (not
//                                its count line), numbered from 1 in the
//                                file
//   EndFrame(ticks)              the frame is whole
//
// With fixed framing, the lines of a last group too short for a frame come
// as rows after their BeginFrame with no EndFrame; a consumer that counts
// them (the frame width) sees them, one that keeps frames drops them.
class Framer {
 public:
  explicit Framer(const Framing& framing)
      : framing_(framing),
        separator_(framing.separator.view()),
        fixed_(!framing.separated) {
    findings_.lines_per_whole_frame = fixed_ ? framing.lines_per_frame : 0;
  }

  template <typename Consumer>
  void Line(std::string_view line, Consumer& consumer) {
    const std::int64_t line_number = ++line_count_;
    if (line_number <= framing_.skip_lines) return;
    if (framing_.separated && line == separator_) {
      EndFrame(consumer);
      return;
    }
    const bool count = framing_.count_line && lines_in_frame_ == 0;
    const bool in_range = InRange();
    if (lines_in_frame_++ == 0 && in_range) consumer.BeginFrame();
    if (count) {
      ticks_ =
          CountLineTicks(line, in_range ? &findings_.bad_count_lines : nullptr);
    } else if (in_range) {
      consumer.Row(line, line_number);
    }
    if (fixed_ && lines_in_frame_ == framing_.lines_per_frame) {
      EndFrame(consumer);
    }
  }

  // The next line, a row of the present frame that the reader steps over
  // without reading it (the line the row held last, which is no
  // separator), counted as Line would count it; the consumer sees no Row.
  template <typename Consumer>
  void KnownRow(Consumer& consumer) {
    ++line_count_;
    ++lines_in_frame_;
    if (fixed_ && lines_in_frame_ == framing_.lines_per_frame) {
      EndFrame(consumer);
    }
  }

  // Whether the next line begins a frame in the range, past the header.
  bool AtFrameInRange() const {
    return line_count_ >= framing_.skip_lines && lines_in_frame_ == 0 &&
           InRange();
  }
  // The ticks of the frame being read, as far as its count line told.
  int frame_ticks() const { return ticks_; }

  // For a reader that begins at a frame's first line, with fixed framing:
  // the lines before it, header included, and the frame's number.
  void ResumeAt(std::int64_t lines_before, std::int64_t frame) {
    line_count_ = lines_before;
    frame_ = frame;
    lines_in_frame_ = 0;
    ticks_ = 1;
  }

  // The end of the data, at a 0x1A byte when `ended_at_end_byte`.
  template <typename Consumer>
  void End(bool ended_at_end_byte, Consumer& consumer) {
    if (framing_.separated) {
      // A last frame not followed by a separator is still a frame.
      if (lines_in_frame_ > 0) EndFrame(consumer);
    } else {
      findings_.leftover_lines = lines_in_frame_;
      findings_.ended_inside_a_frame = lines_in_frame_ > 0 && ended_at_end_byte;
    }
  }

  // The lines handed so far, header included.
  std::int64_t line_count() const { return line_count_; }
  // Whole frames in the range so far, and their ticks.
  std::int64_t frame_count() const { return frame_count_; }
  std::int64_t ticks() const { return ticks_in_range_; }
  bool fixed() const { return fixed_; }
  // The framing's findings: leftover lines, count lines without a number,
  // a frame the 0x1A cut short. The consumer adds its own.
  const ReaderFindings& findings() const { return findings_; }

 private:
  bool InRange() const {
    return frame_ >= framing_.first_frame && frame_ <= framing_.last_frame;
  }

  template <typename Consumer>
  void EndFrame(Consumer& consumer) {
    if (InRange()) {
      if (lines_in_frame_ == 0) consumer.BeginFrame();
      consumer.EndFrame(ticks_);
      ++frame_count_;
      ticks_in_range_ += ticks_;
    }
    ++frame_;
    lines_in_frame_ = 0;
    ticks_ = 1;
  }

  const Framing& framing_;
  const std::string_view separator_;
  const bool fixed_;
  ReaderFindings findings_;
  std::int64_t line_count_ = 0;
  // The frame being read: its number (from 1), its lines so far (count
  // line included), its ticks.
  std::int64_t frame_ = 1;
  std::int64_t lines_in_frame_ = 0;
  int ticks_ = 1;
  std::int64_t frame_count_ = 0;
  std::int64_t ticks_in_range_ = 0;
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_READING_FRAMER_H_
