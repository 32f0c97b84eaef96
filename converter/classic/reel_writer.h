// ReelWriter, the interface through which the change tracker hands a reel
// to whatever spells it: frame by frame, the cells that change.
//
// A reel is the first frame and, for every later frame, its changed cells,
// its duration and its end. What "changed" means is the tracker's choice
// of reference (the frame before, or the first); a writer only spells what
// it is given. How many bytes a writer may use, and whether it stops taking
// frames, is the writer's own business.

#ifndef TEXTREEL_CONVERTER_CLASSIC_REEL_WRITER_H_
#define TEXTREEL_CONVERTER_CLASSIC_REEL_WRITER_H_

#include <cstdint>
#include <span>

#include "converter/classic/cell.h"
#include "converter/classic/frame_store.h"
#include "converter/settings.h"

namespace textreel {

// What a writer learns before the first frame.
struct ReelStart {
  // Rows 1..rows of the first frame, each `width` cells wide.
  const FrameStore* first_frame = nullptr;
  int rows = 0;
  int width = 0;
  // Whole frames in the file; the tracker hands on at most this many.
  std::int64_t frame_count = 0;
  // Against which frame the changes are counted.
  EncodingMode mode = EncodingMode::kDelta;
};

// What a writer learns at the end of each frame.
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
// the same line again, compared with the same reference. A writer may
// spell them again as it did then.
enum class RowRepeat { kNew, kSameAsLastTime };

class ReelWriter {
 public:
  virtual ~ReelWriter() = default;

  virtual void BeginReel(const ReelStart& start) = 0;
  // Row `row` (1-based) of the open frame changes these cells, in column
  // order. Comes at most once per row and frame, never for frame 1.
  virtual void ChangeRow(int row, std::span<const CellChange> changes,
                         RowRepeat repeat) = 0;
  virtual void EndFrame(const FrameEnd& end) = 0;
  // After the last frame, also when there was none.
  virtual void EndReel() = 0;
  // False once the writer takes no more frames: the reader may stop there.
  virtual bool TakesMoreFrames() const = 0;
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CLASSIC_REEL_WRITER_H_
