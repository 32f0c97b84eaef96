// A recording played on a terminal into a character reel: the events a
// reader hands on are fed to a Terminal, and its screen is taken as a frame
// at the end of each instant (all the events of one time) that changed
// what it shows. Frames are timed in milliseconds: a reel of ticks of 1 ms.
//
// Inside a synchronized update (mode 2026) no frame is taken: the screen
// shows when the update ends, as a terminal that honours it shows it.
// Markers become chapters, at the frame showing at their time; the
// recording's theme colours the palette and the default colours.

#ifndef TEXTREEL_CONVERTER_RECORDING_RECORDING_REEL_H_
#define TEXTREEL_CONVERTER_RECORDING_RECORDING_REEL_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "converter/recording/recording_events.h"
#include "converter/status.h"
#include "converter/terminal/screen_frames.h"
#include "converter/terminal/terminal.h"
#include "converter/text/text_reel.h"

namespace textreel::recording {

// The last frame shows until the recording's end, and at least this long,
// so that a page that plays again shows how the session ended.
inline constexpr int kLastFrameMilliseconds = 1000;

struct RecordingReelOptions {
  // The screen's size; 0 for the recording's own.
  int columns = 0;
  int rows = 0;
  // Whether frames keep the terminal's cursor.
  bool cursors = true;
  // The frames kept, from 1, inclusive; their times stay the recording's.
  std::int64_t first_frame = 1;
  std::int64_t last_frame = INT64_MAX;
  // Whether the recording's own theme colours the palette and the default
  // colours; not where the page is given a theme of its own.
  bool own_theme = true;
  // The terminal's own palette, a theme file's; xterm's when null.
  const text::Palette* palette = nullptr;
};

class RecordingReel final : public RecordingConsumer {
 public:
  RecordingReel(text::TextReel& reel, const RecordingReelOptions& options);

  Status Begin(const RecordingHeader& header) override;
  Status Output(Microseconds time, std::string_view bytes) override;
  Status Resize(Microseconds time, int columns, int rows) override;
  Status Marker(Microseconds time, std::string_view label) override;

  // Takes the last instant's screen and lays the reel out: its durations,
  // its chapters. A recording of no output gives one frame, the blank
  // screen.
  void Finish();

  // The recording's title, as its header gives it (maybe empty).
  const std::string& title() const { return title_; }
  // What the terminal found in the stream.
  terminal::Terminal::Counts counts() const;

 private:
  // Ends the instant so far, at a new event's `time`.
  void At(Microseconds time);
  // Takes the screen as a frame of the instant so far, where it shows
  // something new and no synchronized update holds it back.
  void TakeInstant(bool even_if_held);

  text::TextReel& reel_;
  const RecordingReelOptions options_;
  std::unique_ptr<terminal::Terminal> terminal_;
  terminal::ScreenFrames frames_;
  std::string title_;
  // The time of the instant being played, and whether events came in it.
  Microseconds instant_ = 0;
  bool events_ = false;
  // The time of the last event of any kind.
  Microseconds end_ = 0;
  // Each frame's time.
  std::vector<Microseconds> starts_;
  struct TimedMarker {
    Microseconds time;
    std::string label;
  };
  std::vector<TimedMarker> markers_;
};

}  // namespace textreel::recording

#endif  // TEXTREEL_CONVERTER_RECORDING_RECORDING_REEL_H_
