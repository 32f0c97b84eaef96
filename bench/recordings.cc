#include "bench/recordings.h"

#include <cstdio>
#include <fstream>
#include <string_view>

#include "bench/frame_files.h"
#include "bench/terminal_streams.h"

namespace textreel::bench {
namespace {

// An asciicast v2 file being written: its header, then an output event at
// a time.
class CastText {
 public:
  CastText(int columns, int rows) {
    text_ = "{\"version\": 2, \"width\": " + std::to_string(columns) +
            ", \"height\": " + std::to_string(rows) +
            ", \"env\": {\"TERM\": \"xterm-256color\"}}\n";
  }

  // Output `bytes` at `seconds` from the start.
  void Output(double seconds, std::string_view bytes) {
    char time[32];
    std::snprintf(time, sizeof time, "[%.6f, \"o\", \"", seconds);
    text_ += time;
    for (const char byte : bytes) {
      const auto code = static_cast<unsigned char>(byte);
      if (byte == '"' || byte == '\\') {
        text_ += '\\';
        text_ += byte;
      } else if (code < 0x20 || code == 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
        text_ += escaped;
      } else {
        text_ += byte;
      }
    }
    text_ += "\"]\n";
  }

  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// Hands `stream` to `cast` as events `step` seconds apart from `seconds`
// on, each ending after `end` (or at the stream's end); returns the time
// after the last.
double Events(CastText& cast, std::string_view stream, std::string_view end,
              double seconds, double step) {
  while (!stream.empty()) {
    std::size_t at = stream.find(end);
    at = at == std::string_view::npos ? stream.size() : at + end.size();
    cast.Output(seconds, stream.substr(0, at));
    stream.remove_prefix(at);
    seconds += step;
  }
  return seconds;
}

}  // namespace

bool WriteLargeRecording(const std::string& path, std::string& error) {
  CastText cast(kRecordingColumns, kRecordingRows);
  double seconds = 0.5;
  cast.Output(seconds, "\x1B[1;32muser@host\x1B[0m:\x1B[1;34m~\x1B[0m$ ");
  cast.Output(seconds += 0.8, "ls --color -R\r\n");
  // A line an event, as a shell's output comes.
  seconds = Events(cast, ListingStream(2'600'000), "\r\n", seconds, 0.002);
  cast.Output(seconds += 0.5, "$ make\r\n");
  // A redraw of the bar an event, each ending at its percentage.
  seconds = Events(cast, ProgressBarStream(1'900'000), "%", seconds, 0.02);
  cast.Output(seconds += 0.5, "\r\n$ top\r\n");
  // A screen an event, each ending its synchronized update.
  seconds =
      Events(cast, FullScreenStream(2'600'000), "\x1B[?2026l", seconds, 0.05);
  cast.Output(seconds += 0.5, "$ exit\r\n");
  return WriteText(path, cast.text(), error);
}

bool WriteFilmRecording(const std::string& film_path, const std::string& path,
                        std::string& error) {
  std::ifstream film(film_path, std::ios::binary);
  if (!film) {
    error = "cannot read " + film_path;
    return false;
  }
  CastText cast(kFilmColumns, kFilmRows);
  std::string line;
  std::string redraw;
  std::int64_t ticks = 0;
  while (std::getline(film, line)) {
    const double seconds = ticks * kFilmTickMilliseconds / 1000.0;
    ticks += std::stoll(line);
    redraw = "\x1B[H";
    for (int row = 0; row < kFilmRows && std::getline(film, line); ++row) {
      if (row > 0) redraw += "\r\n";
      line.resize(kFilmColumns, ' ');
      redraw += line;
    }
    cast.Output(seconds, redraw);
  }
  // The last frame shows for its ticks too: the recording ends there.
  cast.Output(ticks * kFilmTickMilliseconds / 1000.0, "");
  return WriteText(path, cast.text(), error);
}

}  // namespace textreel::bench
