// What a recording reader hands on: the recording's header, then its
// events in time order (output bytes, a resize, a marker), to a consumer.
//
// The readers know no terminal: a consumer feeds the output bytes to one
// and takes frames. Times are microseconds from the start, after the idle
// limit has cut the long pauses, and never go backwards.

#ifndef TEXTREEL_CONVERTER_RECORDING_RECORDING_EVENTS_H_
#define TEXTREEL_CONVERTER_RECORDING_RECORDING_EVENTS_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/settings.h"
#include "converter/status.h"

namespace textreel::recording {

// The largest screen a recording may declare, in each direction.
inline constexpr int kMaxRecordingSize = 1000;

// Microseconds from the start of the recording.
using Microseconds = std::int64_t;

// The colours a recording asks for, as the recording spells them (for
// example "#d0d0d0"); empty where it names none.
struct RecordingTheme {
  std::string foreground;
  std::string background;
  std::vector<std::string> palette;
};

struct RecordingHeader {
  // 2 or 3 for asciicast; 0 for a typescript.
  int version = 0;
  int columns = 0;
  int rows = 0;
  // The header's title; empty where it has none.
  std::string title;
  // The terminal's type, where the recording names it ("xterm-256color").
  std::string terminal_type;
  std::optional<RecordingTheme> theme;
  // The header's idle_time_limit, in microseconds, where it has one.
  std::optional<Microseconds> idle_time_limit;
};

// How long pauses are cut (the settings' IdleLimit, its limit in
// microseconds).
using textreel::IdleLimit;

// What a reader took in spite of the input, to be told as warnings.
struct RecordingWarnings {
  // Events of codes no reader knows, and the first such code.
  std::size_t unknown_codes = 0;
  std::string first_unknown_code;
  // Events whose time went backwards (or whose interval was negative),
  // taken at the time before, and the first one's line.
  std::size_t times_backwards = 0;
  std::size_t first_backwards_line = 0;
  // The line number of a last line cut off, 0 where none was.
  std::size_t cut_line = 0;
  // Bytes a typescript's timing names past the typescript's end.
  std::uint64_t bytes_missing = 0;
};

// One line for each warning, for people: `recording "x.cast": ...`.
std::vector<std::string> RecordingWarningMessages(
    const RecordingWarnings& warnings, std::string_view path);

// Takes a recording's header and events. A failure returned from any call
// ends the reading, and the reader returns it.
class RecordingConsumer {
 public:
  virtual ~RecordingConsumer() = default;

  // Once, before any event.
  virtual Status Begin(const RecordingHeader& header) = 0;
  // Bytes written to the terminal at `time`. A sequence may be split
  // between two calls.
  virtual Status Output(Microseconds time, std::string_view bytes) = 0;
  // The terminal's size changes at `time`; both within 1..1000.
  virtual Status Resize(Microseconds time, int columns, int rows) = 0;
  // A marker at `time`, with its label (maybe empty).
  virtual Status Marker(Microseconds time, std::string_view label) = 0;
};

// Cuts the pauses of a stream of event times to an idle limit, and keeps
// the times from going backwards.
class RecordingClock {
 public:
  // `limit` is the longest pause kept; none keeps every pause.
  explicit RecordingClock(std::optional<Microseconds> limit) : limit_(limit) {}

  // The time an event at `raw` (the recording's own time, which must not
  // be before the last raw time given) is shown at.
  Microseconds Shown(Microseconds raw) {
    Microseconds pause = raw - last_raw_;
    if (limit_ && pause > *limit_) pause = *limit_;
    last_raw_ = raw;
    shown_ += pause;
    return shown_;
  }

 private:
  std::optional<Microseconds> limit_;
  Microseconds last_raw_ = 0;
  Microseconds shown_ = 0;
};

// The limit `idle` sets for a recording whose header is `header`.
std::optional<Microseconds> ChosenIdleLimit(const IdleLimit& idle,
                                            const RecordingHeader& header);

}  // namespace textreel::recording

#endif  // TEXTREEL_CONVERTER_RECORDING_RECORDING_EVENTS_H_
