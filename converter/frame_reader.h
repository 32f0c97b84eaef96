// The frame reader: the frame file as frames, one row after another.
//
// It surveys the file first (how many lines, how wide the widest, the first
// frame into FrameStore), then reads it again from the start and hands out
// the rows of every frame in order, each as the cells its line holds. It
// never holds the whole file. What the rows change, and how a page spells
// them, is the tracker's and the writers' business.

#ifndef TEXTREEL_CONVERTER_FRAME_READER_H_
#define TEXTREEL_CONVERTER_FRAME_READER_H_

#include <array>
#include <cstdint>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/cell.h"
#include "converter/fixed_string.h"
#include "converter/frame_source.h"
#include "converter/frame_store.h"
#include "converter/status.h"

namespace textreel {

// What the survey found.
struct FrameSurvey {
  std::int64_t line_count = 0;
  int frame_width = 0;
  // Whole frames: the line count divided by the lines per frame. The lines
  // after the last whole frame count toward the width only.
  std::int64_t frame_count = 0;
};

// One row as read.
struct RowRead {
  // The line's cells, cut at 255 bytes and not padded. Valid until the next
  // NextRow or Close.
  CellRow cells;
  // True when the line is byte for byte, line end included, the line last
  // read as this row of a frame: its cells are those of that line, and
  // whatever was worked out for that line holds for this one.
  bool repeats = false;
};

class FrameReader {
 public:
  FrameReader(ByteSource& bytes, int lines_per_frame);

  // Opens the file at `path`, surveys it, fills FrameStore rows
  // 1..lines_per_frame with the first frame padded to the frame width, and
  // stands at the first frame. Rows the file has no line for keep what they
  // hold, padded.
  Status Survey(std::string_view path, FrameStore& first_frame,
                FrameSurvey& survey);

  // The next row of the current frame; the rows of a frame come in the
  // order 1..lines_per_frame, frame after frame. A file that has become
  // shorter since the survey gives the last line read again.
  RowRead NextRow(int row) {
    // Most rows of an animation are the same from one frame to the next.
    // So each row remembers its last line as the file holds it, line end
    // included; the same bytes met again are stepped over without reading
    // them as a line.
    KnownLine& known = known_lines_[static_cast<std::size_t>(row - 1)];
    if (known.valid && source_.SkipLine(known.bytes.view())) {
      line_ = known.bytes.view().substr(0, known.cells);
      return {CellRow(line_), true};
    }
    return ReadRow(known);
  }

  // The first read failure since the survey began, if any.
  const Status& status() const { return source_.status(); }
  void Close() { source_.Close(); }

 private:
  // A line as the file held it, line end included, and the length of the
  // cells it gave.
  struct KnownLine {
    FixedString<kLineCapacity + 2> bytes;
    std::size_t cells = 0;
    bool valid = false;
  };

  // NextRow for a line that is not its row's last line again.
  RowRead ReadRow(KnownLine& known);

  FrameSource source_;
  int lines_per_frame_;
  LineText spill_;
  std::string_view line_;
  std::array<KnownLine, FrameStore::kRows> known_lines_;
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_FRAME_READER_H_
