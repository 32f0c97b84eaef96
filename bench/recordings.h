// The recordings the benchmarks convert, made on the spot as asciicast v2
// files, so no large file lives in the repository.
//
// The large recording is a session of about 10 MB: a shell's coloured
// listing a line an event, a progress bar redrawn in place, and a
// full-screen program drawing the alternate screen in synchronized
// updates (terminal_streams.h). The film as a recording is the film of
// frame_files.h played as a terminal shows it: each frame a full-screen
// redraw (CSI H, then its rows, each padded to the film's width) at the
// time its count line gives. The same call always writes the same bytes.

#ifndef TEXTREEL_BENCH_RECORDINGS_H_
#define TEXTREEL_BENCH_RECORDINGS_H_

#include <string>

namespace textreel::bench {

inline constexpr int kRecordingColumns = 80;
inline constexpr int kRecordingRows = 24;

// Writes the large recording to `path`. On failure returns false with the
// system's reason in `error`.
bool WriteLargeRecording(const std::string& path, std::string& error);

// The film's milliseconds a tick, as its frame file is played.
inline constexpr int kFilmTickMilliseconds = 67;

// Writes the film at `film_path` (WriteFilmFile's) to `path` as a
// recording, a tick kFilmTickMilliseconds.
bool WriteFilmRecording(const std::string& film_path, const std::string& path,
                        std::string& error);

}  // namespace textreel::bench

#endif  // TEXTREEL_BENCH_RECORDINGS_H_
