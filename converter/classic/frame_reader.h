// The classic frame reader: the frame file as frames of byte cells, one
// row after another.
//
// It surveys the file first (how many lines, how the lines make frames, how
// wide and how tall the frames are, the first frame into FrameStore), then
// reads it again from the start and hands out every frame converted, its
// duration and its rows, each as the cells its line holds, cut at 255
// bytes. It never holds the whole file. The frames are the framer's
// (reading/framer.h); what the rows change, and how a page spells them, is
// the tracker's and the writers' business.

#ifndef TEXTREEL_CONVERTER_CLASSIC_FRAME_READER_H_
#define TEXTREEL_CONVERTER_CLASSIC_FRAME_READER_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/classic/cell.h"
#include "converter/classic/frame_store.h"
#include "converter/classic/survey.h"
#include "converter/fixed_string.h"
#include "converter/reading/framer.h"
#include "converter/reading/line_source.h"
#include "converter/settings.h"
#include "converter/status.h"

namespace textreel {

// What the survey found.
struct FrameSurvey {
  std::int64_t line_count = 0;
  int frame_width = 0;
  // The rows of every frame: the lines per frame less the count line, or
  // the tallest frame between separators (at least 1). A frame taller than
  // FrameStore holds keeps its first rows there.
  std::int64_t frame_height = 0;
  // Whole frames converted, and their ticks.
  std::int64_t frame_count = 0;
  std::int64_t ticks = 0;
  // What the reader met on the way.
  ReaderFindings findings;
};

// One row as read.
struct RowRead {
  // The line's cells, cut at 255 bytes and not padded. Valid until the next
  // NextRow, NextFrame or Close.
  CellRow cells;
  // True when the line is byte for byte, line end included, the line last
  // read as this row of a frame: its cells are those of that line, and
  // whatever was worked out for that line holds for this one.
  bool repeats = false;
};

class FrameReader {
 public:
  FrameReader(ByteSource& bytes, const Framing& framing);

  // Opens the file at `path`, surveys it, fills FrameStore rows 1.. with
  // the first frame converted padded to the frame width (rows the file has
  // no line for keep what they hold, padded), and stands before the first
  // frame.
  //
  // With `workers` of more than one thread, the lines of fixed framing
  // without a header, count lines or a range of frames may be tallied in
  // parts on them at once (SurveyPassInParts).
  // The parts are at least `least_bytes_a_part` bytes.
  Status Survey(std::string_view path, FrameStore& first_frame,
                FrameSurvey& survey, internal::Workers* workers = nullptr,
                std::uint64_t least_bytes_a_part = std::uint64_t{4} << 20);

  // Opens the file at `path` for an encoding pass over part of it, without
  // a survey: `survey` stands for the survey of the frames from the start
  // of the pass, and `lines_before` lines (the header and the frames
  // before) are skipped first. For fixed framing, where frames are counted
  // in lines; a reader of its own for each part lets parts be read at once.
  // `marks`, another reader's survey's, lets it begin near the first line
  // it needs.
  Status Resume(std::string_view path, const FrameSurvey& survey,
                std::int64_t lines_before, const LineMarks& marks);

  // Where some lines begin, as the last survey found.
  const LineMarks& line_marks() const { return marks_; }

  // Moves to the next frame converted and gives its ticks; false when the
  // survey's frames are all handed out.
  bool NextFrame(int& ticks);

  // The next row of the current frame; the rows of a frame come in the
  // order 1..frame height. A frame shorter than the others gives blank
  // rows after its last line, and so does a file that has become shorter
  // since the survey (it gives the last line read again with fixed
  // framing).
  RowRead NextRow(int row) {
    // Most rows of an animation are the same from one frame to the next.
    // So each row remembers its last line as the file holds it, line end
    // included; the same bytes met again are stepped over without reading
    // them as a line.
    KnownLine& known = known_lines_[static_cast<std::size_t>(row - 1)];
    if (!rows_ended_ && known.valid && source_.SkipLine(known.bytes.view())) {
      FramerEvents events;
      framer_->KnownRow(events);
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
  // The survey for any framing, line by line.
  void SurveyLineByLine(FrameStore& first_frame, FrameSurvey& survey);
  // What the framer told of the lines last handed to it.
  struct FramerEvents {
    bool row = false;
    bool ended = false;
    void BeginFrame() {}
    void Row(std::string_view, std::int64_t) { row = true; }
    void EndFrame(int) { ended = true; }
  };
  // Reads the next line and hands it to the framer; false at the end of
  // the data.
  bool FrameNextLine(FramerEvents& events);

  LineSource source_;
  Framing framing_;
  FrameSurvey survey_;
  LineMarks marks_;
  LineText spill_;
  std::string_view line_;
  // Encoding-pass state: the framer, the frames handed out, whether the
  // current frame's rows have ended (its separator read, or the data
  // ended).
  std::optional<Framer> framer_;
  std::int64_t frames_handed_ = 0;
  bool rows_ended_ = false;
  std::array<KnownLine, FrameStore::kRows> known_lines_;
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CLASSIC_FRAME_READER_H_
