// A terminal's screen taken again and again as the frames of a character
// reel: each frame the screen's rows at the moment it is taken, with the
// cursor.
//
// Only the rows the terminal touched since the last take are read; a row
// seen before, in any frame at any place, is stored once. When frames are
// taken, and for how long each shows, is the caller's: a recording takes
// one an instant, a frame file played through a terminal one a frame.

#ifndef TEXTREEL_CONVERTER_TERMINAL_SCREEN_FRAMES_H_
#define TEXTREEL_CONVERTER_TERMINAL_SCREEN_FRAMES_H_

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "converter/terminal/terminal.h"
#include "converter/text/text_reel.h"
#include "converter/text/text_row.h"

namespace textreel::terminal {

class ScreenFrames {
 public:
  // Frames go into `reel`, which is cleared; each frame's cursor too when
  // `with_cursors`.
  ScreenFrames(text::TextReel& reel, bool with_cursors);

  // Takes the screen as the next frame, shown `duration` ticks, unless
  // `only_if_changed` and it shows what the last frame showed (its cells,
  // its size and its cursor). Returns whether a frame was taken.
  bool Take(Terminal& terminal, int duration, bool only_if_changed);

  // The frames taken so far.
  std::size_t frame_count() const { return starts_.size() - 1; }
  // Frame f's ticks, to be set once its length is known.
  int& duration(std::size_t f) { return reel_.durations[f]; }

  // Keeps only the frames from `first` (from 0) on, `count` of them at
  // most; the others are let go.
  void KeepFrames(std::size_t first, std::size_t count);

  // Lays the frames out in the reel: its height the tallest screen, its
  // width the widest. No frame is taken after.
  void Finish();

 private:
  // The index of `row` in the reel's table, stored there if new.
  std::uint32_t Intern(const text::TextRow& row);

  text::TextReel& reel_;
  const bool with_cursors_;
  // Every frame's rows, one after another; frame f's from starts_[f].
  std::vector<std::uint32_t> rows_;
  std::vector<std::size_t> starts_;
  // Each frame's columns.
  std::vector<int> columns_of_;
  // The screen as last read, a row index a row; its size and screen.
  std::vector<std::uint32_t> screen_;
  int columns_ = 0;
  bool alternate_ = false;
  text::FrameCursor cursor_;
  int widest_ = 0;
  int tallest_ = 0;
  // Rows stored, by a hash of their cells: the first row of each hash.
  std::unordered_map<std::uint64_t, std::uint32_t> stored_;
  // The rows read, by the terminal's version of them; cleared now and
  // then, so that it holds about the rows of the last few screens.
  std::unordered_map<std::uint64_t, std::uint32_t> by_version_;
  text::TextRow read_;
};

}  // namespace textreel::terminal

#endif  // TEXTREEL_CONVERTER_TERMINAL_SCREEN_FRAMES_H_
