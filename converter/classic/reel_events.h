// What the change tracker tells the change list of a reel: its shape before
// the first frame, then frame by frame the cells that change and the
// frame's end.
//
// A reel is the first frame and, for every later frame, its changed cells,
// its duration and its end. What "changed" means is the tracker's choice
// of reference (the frame before, or the first); the change list only
// spells what it is given, and says itself how many bytes it may use and
// whether it stops taking frames.

#ifndef TEXTREEL_CONVERTER_CLASSIC_REEL_EVENTS_H_
#define TEXTREEL_CONVERTER_CLASSIC_REEL_EVENTS_H_

#include <cstdint>
#include <span>

#include "converter/classic/cell.h"
#include "converter/classic/frame_store.h"
#include "converter/settings.h"

namespace textreel {

// What the change list learns before the first frame.
struct ReelStart {
  // The cells of every row.
  int width = 0;
  // Against which frame the changes are counted.
  EncodingMode mode = EncodingMode::kDelta;
};

// What the change list learns at the end of each frame.
struct FrameEnd {
  // From 1; frame 1 is the first frame and changes nothing.
  std::int64_t number = 0;
  // How many ticks the frame is shown.
  int duration = 1;
  // Whether any ChangeRow came for this frame.
  bool changed = false;
  // The frame the tracker compared this one with, rows 1..rows: in Delta
  // mode this frame itself, in KeyFrame mode the first frame. Either way,
  // a frame that changed nothing is this frame.
  std::span<const LineText> reference;
};

// Whether a row's changes are the ones it had the last time it changed:
// the same line again, compared with the same reference. The change list
// may spell them again as it did then.
enum class RowRepeat { kNew, kSameAsLastTime };

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CLASSIC_REEL_EVENTS_H_
