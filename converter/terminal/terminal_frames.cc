#include "converter/terminal/terminal_frames.h"

#include <algorithm>
#include <vector>

#include "converter/reading/line_source.h"
#include "converter/terminal/screen_frames.h"
#include "converter/text/text_row.h"
#include "converter/text/utf8.h"

namespace textreel::terminal {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// What is done with the screen after each frame in the range.
class FrameTaker {
 public:
  virtual ~FrameTaker() = default;
  virtual void Take(Terminal& terminal, int ticks) = 0;
};

// Writes the framer's frames to a terminal, and hands the screen after
// each frame in the range to a taker.
class TerminalWriter {
 public:
  TerminalWriter(Terminal& terminal, const Framing& framing, bool keep,
                 FrameTaker& taker)
      : terminal_(terminal), framing_(framing), keep_(keep), taker_(taker) {}

  void BeginFrame() {
    if (!keep_) terminal_.ClearAndHome();
    first_row_ = true;
  }
  void Row(std::string_view line, std::int64_t) {
    if (!first_row_) terminal_.Feed(kLineEnd);
    first_row_ = false;
    terminal_.Feed(line);
  }
  void EndFrame(int ticks) {
    ++frame_;
    if (frame_ >= framing_.first_frame && frame_ <= framing_.last_frame) {
      taker_.Take(terminal_, ticks);
    }
  }
  // A header line, before the first frame.
  void Header(std::string_view line) {
    terminal_.Feed(line);
    terminal_.Feed(kLineEnd);
  }

 private:
  Terminal& terminal_;
  const Framing& framing_;
  const bool keep_;
  FrameTaker& taker_;
  bool first_row_ = true;
  std::int64_t frame_ = 0;
};

// Plays the whole file from its first line; every frame is handed to the
// taker, those outside the range played too, for the state they leave.
Status Play(LineSource& source, const Framing& framing, Terminal& terminal,
            bool keep, FrameTaker& taker, text::TextReelFacts& facts) {
  Framing every = framing;
  every.first_frame = 1;
  every.last_frame = ConversionSettings::kLastFrame;
  Framer framer(every);
  TerminalWriter writer(terminal, framing, keep, taker);
  WholeLine spill;
  while (!source.AtEnd()) {
    std::string_view line = source.NextWholeLine(spill);
    if (framer.line_count() == 0) line = text::WithoutByteOrderMark(line);
    if (framer.line_count() < framing.skip_lines) writer.Header(line);
    framer.Line(line, writer);
  }
  framer.End(source.ended_at_end_byte(), writer);
  if (!source.status().ok()) return source.status();
  facts.line_count = framer.line_count();
  facts.findings = framer.findings();
  return Status();
}

// The widest and tallest frame on a screen of the largest size: the
// columns of its rows' cells, and its rows down to the last that holds a
// cell or the cursor.
class FrameMeasure final : public FrameTaker {
 public:
  explicit FrameMeasure(int rows) : columns_(static_cast<std::size_t>(rows)) {}

  void Take(Terminal& terminal, int) override {
    for (int row = 0; row < terminal.rows(); ++row) {
      if (!terminal.RowTouched(row)) continue;
      terminal.ReadRow(row, read_);
      columns_[static_cast<std::size_t>(row)] = read_.columns;
    }
    terminal.ClearTouched();
    int tallest = terminal.cursor().row + 1;
    for (std::size_t row = 0; row < columns_.size(); ++row) {
      if (columns_[row] == 0) continue;
      widest_ = std::max(widest_, columns_[row]);
      tallest = std::max(tallest, static_cast<int>(row) + 1);
    }
    tallest_ = std::max(tallest_, tallest);
  }

  int widest() const { return std::max(widest_, 1); }
  int tallest() const { return std::max(tallest_, 1); }

 private:
  // The columns of every row of the screen as last read.
  std::vector<int> columns_;
  text::TextRow read_;
  int widest_ = 0;
  int tallest_ = 0;
};

class FrameRecorder final : public FrameTaker {
 public:
  FrameRecorder(text::TextReel& reel, bool cursors) : frames_(reel, cursors) {}
  void Take(Terminal& terminal, int ticks) override {
    frames_.Take(terminal, ticks, false);
    ticks_ += ticks;
  }
  ScreenFrames& frames() { return frames_; }
  std::int64_t ticks() const { return ticks_; }

 private:
  ScreenFrames frames_;
  std::int64_t ticks_ = 0;
};

}  // namespace

Status PlayFrameFile(ByteSource& bytes, std::string_view path,
                     const Framing& framing, const TerminalPlay& play,
                     text::TextReel& reel, text::TextReelFacts& facts,
                     Terminal::Counts& counts) {
  reel = text::TextReel{};
  facts = text::TextReelFacts{};
  LineSource source(bytes);
  if (Status status = source.Open(path); !status.ok()) return status;
  int columns = play.columns;
  int rows = play.rows;
  if (columns <= 0 || rows <= 0) {
    Terminal largest(columns > 0 ? columns : kMaxScreenSide,
                     rows > 0 ? rows : kMaxScreenSide);
    FrameMeasure measure(largest.rows());
    if (Status status =
            Play(source, framing, largest, play.keep, measure, facts);
        !status.ok()) {
      return status;
    }
    if (columns <= 0) columns = measure.widest();
    if (rows <= 0) rows = measure.tallest();
    if (Status status = source.Rewind(); !status.ok()) return status;
  }
  Terminal terminal(columns, rows);
  if (play.palette != nullptr) terminal.SetOwnPalette(*play.palette);
  FrameRecorder recorder(reel, play.cursors);
  if (Status status =
          Play(source, framing, terminal, play.keep, recorder, facts);
      !status.ok()) {
    return status;
  }
  // After the last reading: a file that shrank or was rewritten in place
  // since it was opened fails, as on every road.
  if (Status status = bytes.CheckUnchanged(); !status.ok()) return status;
  source.Close();
  recorder.frames().Finish();
  facts.ticks = recorder.ticks();
  counts = terminal.counts();
  return Status();
}

}  // namespace textreel::terminal
