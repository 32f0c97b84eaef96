// The recording fuzz target: any bytes read as an asciicast recording, a
// typescript with its timing file or a frame file, played through the
// terminal into a character reel, and the reel checked after it
// (recording_reel_check.h). recording_choices.h says how an input's first
// bytes choose what it is read as.
//
// The screen each frame is taken on is followed here from the events the
// reader hands on (the header's size, or the one asked for, then each
// resize), not asked of the terminal, so that a terminal or a reel that
// loses its size is caught. The same events are also played on a terminal
// of the target's own, whose every row is read whole where the reel takes
// a frame: the reel, which reads only the rows the terminal changed and
// follows the others through scrolling, must hold those rows and that
// cursor. A broken invariant prints what broke and aborts, which both
// libFuzzer and the corpus replay runner report.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <ranges>
#include <string_view>
#include <vector>

#include "converter/reading/framer.h"
#include "converter/recording/asciicast_reader.h"
#include "converter/recording/recording_events.h"
#include "converter/recording/recording_reel.h"
#include "converter/recording/typescript_reader.h"
#include "converter/terminal/terminal.h"
#include "converter/terminal/terminal_frames.h"
#include "converter/text/text_reel.h"
#include "converter/text/text_row.h"
#include "fuzz/check.h"
#include "fuzz/chunked_source.h"
#include "fuzz/recording_choices.h"
#include "fuzz/recording_reel_check.h"

namespace textreel::fuzz {
namespace {

int OnScreen(int side) { return std::clamp(side, 1, terminal::kMaxScreenSide); }

// Hands a reader's events on to a RecordingReel, and notes the screen's
// size for each frame the reel takes, and the screen itself as the
// target's own terminal shows it then. A frame is taken when an event of
// a new time comes, before the event is played: on the screen as the
// events before it left it.
class ScreenWatch final : public recording::RecordingConsumer {
 public:
  ScreenWatch(recording::RecordingReel& player, const text::TextReel& reel,
              ScreenSize asked)
      : player_(player), reel_(reel), asked_(asked) {}

  Status Begin(const recording::RecordingHeader& header) override {
    screen_ = {OnScreen(asked_.columns > 0 ? asked_.columns : header.columns),
               OnScreen(asked_.rows > 0 ? asked_.rows : header.rows)};
    own_ = std::make_unique<terminal::Terminal>(screen_.columns, screen_.rows);
    // A theme's palette colours the reel's cells; the target's terminal
    // has none, so only the cells' characters are compared then.
    compare_styles_ = !header.theme || header.theme->palette.empty();
    return player_.Begin(header);
  }
  Status Output(recording::Microseconds time, std::string_view bytes) override {
    const Status status = Noted(player_.Output(time, bytes));
    own_->Feed(bytes);
    return status;
  }
  Status Resize(recording::Microseconds time, int columns, int rows) override {
    Check(columns >= 1 && columns <= recording::kMaxRecordingSize &&
              rows >= 1 && rows <= recording::kMaxRecordingSize,
          "a reader handed on a resize off the sizes");
    const Status status = Noted(player_.Resize(time, columns, rows));
    screen_ = {columns, rows};
    own_->Resize(columns, rows);
    return status;
  }
  Status Marker(recording::Microseconds time, std::string_view label) override {
    ++markers_;
    return Noted(player_.Marker(time, label));
  }

  void Finish() {
    // A recording of no header plays on the reel's screen of 80 x 24.
    if (!own_) {
      screen_ = {80, 24};
      own_ = std::make_unique<terminal::Terminal>(80, 24);
    }
    player_.Finish();
    Note();
  }

  // Checks that each frame of the finished reel holds the rows and the
  // cursor the target's terminal showed when it was taken.
  void CheckFramesAreTheScreens(bool cursors) const {
    Check(shown_.size() == reel_.durations.size(),
          "the reel has other frames than were taken");
    for (std::size_t f = 0; f < shown_.size(); ++f) {
      const Shown& shown = shown_[f];
      const auto own = reel_.frame_rows.frame(f);
      Check(own.size() == shown.rows.size(),
            "a frame has not the screen's rows");
      for (std::size_t r = 0; r < own.size(); ++r) {
        const text::RowView kept = reel_.row(own[r]);
        const text::TextRow& read = shown.rows[r];
        Check(kept.text == read.text && kept.columns == read.columns &&
                  std::ranges::equal(kept.shapes, read.shapes),
              "a frame's row is not the one the screen showed");
        Check(!compare_styles_ || read.shapes.empty() ||
                  std::ranges::equal(kept.runs, read.runs),
              "a frame's row has other styles than the screen showed");
      }
      if (cursors) {
        Check(reel_.cursors[f] == shown.cursor,
              "a frame's cursor is not the one the screen showed");
      }
    }
  }

  const std::vector<ScreenSize>& screens() const { return screens_; }
  std::size_t markers() const { return markers_; }

 private:
  // The frames taken since the last call were taken on the screen as it
  // stands.
  void Note() {
    while (shown_.size() < reel_.durations.size()) {
      Shown& shown = shown_.emplace_back();
      shown.rows.resize(static_cast<std::size_t>(own_->rows()));
      for (int row = 0; row < own_->rows(); ++row) {
        own_->ReadRow(row, shown.rows[static_cast<std::size_t>(row)]);
      }
      shown.cursor = own_->cursor();
    }
    screens_.resize(reel_.durations.size(), screen_);
  }
  Status Noted(Status status) {
    Note();
    return status;
  }

  recording::RecordingReel& player_;
  const text::TextReel& reel_;
  const ScreenSize asked_;
  ScreenSize screen_;
  std::vector<ScreenSize> screens_;
  std::size_t markers_ = 0;
  // The target's own terminal, fed the events after the reel is.
  std::unique_ptr<terminal::Terminal> own_;
  bool compare_styles_ = true;
  // Each frame's screen as the target's terminal showed it.
  struct Shown {
    std::vector<text::TextRow> rows;
    text::FrameCursor cursor;
  };
  std::vector<Shown> shown_;
};

void CheckRecording(const RecordingInput& input) {
  text::TextReel reel;
  recording::RecordingReel player(reel,
                                  {input.columns, input.rows, input.cursors});
  ScreenWatch watch(player, reel, {input.columns, input.rows});
  recording::RecordingWarnings warnings;
  ChunkedSource file(input.file, input.chunk);
  Status status;
  if (input.kind == RecordingKind::kTypescript) {
    ChunkedSource timing(input.timing, input.chunk);
    recording::TerminalSize fallback;
    if (input.columns > 0) fallback.columns = input.columns;
    if (input.rows > 0) fallback.rows = input.rows;
    status = recording::ReadTypescript({&file, "fuzz", &timing, "fuzz.tm"},
                                       fallback, input.idle, watch, warnings);
  } else {
    status = recording::ReadAsciicast(file, "fuzz.cast", input.idle, watch,
                                      warnings);
  }
  if (!status.ok()) return;
  watch.Finish();
  Check(reel.frame_count() >= 1, "a recording gave no frame");
  CheckTerminalReel(reel, watch.screens(), input.cursors, watch.markers());
  watch.CheckFramesAreTheScreens(input.cursors);
}

void CheckFrameFile(const RecordingInput& input) {
  text::TextReel reel;
  text::TextReelFacts facts;
  terminal::Terminal::Counts counts;
  ChunkedSource file(input.file, input.chunk);
  const Status status = terminal::PlayFrameFile(
      file, "fuzz.ans", Framing(input.settings),
      {input.keep, input.columns, input.rows, input.cursors}, reel, facts,
      counts);
  Check(status.ok(), "a frame file in memory was not played");
  // Every frame is taken on one screen: the size asked for, or what the
  // frames need, which the reel's size then is.
  const ScreenSize screen = {input.columns > 0 ? input.columns : reel.width,
                             input.rows > 0 ? input.rows : reel.height};
  CheckTerminalReel(reel,
                    std::vector<ScreenSize>(
                        static_cast<std::size_t>(reel.frame_count()), screen),
                    input.cursors, 0);
}

}  // namespace

void CheckRecordingInput(const std::uint8_t* data, std::size_t size) {
  const std::optional<RecordingInput> input = ReadRecordingInput(data, size);
  if (!input) return;
  if (input->kind == RecordingKind::kFrames) {
    CheckFrameFile(*input);
  } else {
    CheckRecording(*input);
  }
}

}  // namespace textreel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  textreel::fuzz::CheckRecordingInput(data, size);
  return 0;
}
