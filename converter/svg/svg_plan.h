// What the SVG draws, before any of it is spelled: the frames it shows,
// and for each frame whether it is drawn whole or as its changes over the
// frame before it, and which drawing of a row each of its rows shows.
//
// The plan works on row indexes and on the sizes of spellings, which it
// asks of a RowMeasure; it spells nothing itself. How the drawings are
// spelled and where they stand in the SVG is the writer's (svg_rows.h,
// svg_document.h).

#ifndef TEXTREEL_CONVERTER_SVG_SVG_PLAN_H_
#define TEXTREEL_CONVERTER_SVG_SVG_PLAN_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter/text/play_options.h"
#include "converter/text/text_reel.h"

namespace textreel::svg {

// The frames of one chunk: the layers one whole frame may lie under, and
// how many layers a change of frame restyles.
inline constexpr std::size_t kChunkFrames = 32;

// What the plan weighs a frame's drawings by, in bytes of the SVG. A row
// drawn before is used, and an id is taken to be two characters long, as
// most are in a long film; a row but the first is moved to its place by a
// y of three digits or so:
// - kUseBytes: `<use href="#ab" y="85"/>`, a row drawn before, used again.
// - kEmptyRowBytes: nothing, as a blank row draws nothing.
// - kChangeRowBytes: what a row of a frame drawn as changes costs beside
//   its overlay: the y that moves it to its place.
// - kOverBaseBytes: `<g><use href="#ab"/>` and `</g>`, the group that draws
//   a row over the whole row last shown in its place.
inline constexpr std::size_t kUseBytes = 24;
inline constexpr std::size_t kEmptyRowBytes = 0;
inline constexpr std::size_t kChangeRowBytes = 7;
inline constexpr std::size_t kOverBaseBytes = 24;

// A frame as the SVG shows it: its rows and how long it lasts.
struct ShownFrame {
  std::size_t first_row;  // into the reel's frame_rows
  std::int64_t ticks;
};

struct ShownFrames {
  std::vector<ShownFrame> frames;
  // The frame shown under reduced motion, as an index into `frames`.
  std::size_t poster = 0;
  // The frames too short to be given keyframes of their own, each joined
  // to the frame before it.
  std::int64_t too_short = 0;

  bool animated() const { return frames.size() > 1; }
};

// Keyframe offsets are written in millionths of a percent, the finest an
// offset is written with: kPercentUnits for 100%.
inline constexpr std::int64_t kPercentUnits = 100'000'000;

// The offset of `time` in an animation of `total` (0 < total, 0 <= time <=
// total), in kPercentUnits, rounded to the nearest.
std::int64_t PercentUnits(std::int64_t time, std::int64_t total);

// The frames shown: one frame for a still or a reel of none (the reel's
// empty rows); otherwise every frame, a frame that repeats the one before
// it (its rows and its cursor as drawn) joined to it, its ticks added to that
// one's. A frame after the first whose start is not at an offset of its own,
// strictly after the last frame kept and strictly before the next frame's start
// (or the end), is too short to time at the offsets' precision: it is joined to
// the frame before it too, and counted, so that every offset stands strictly
// between 0% and 100% however long the animation.
ShownFrames ShowFrames(const text::TextReel& reel,
                       const text::PlayOptions& options);

// Row `place` of the shown frame beginning at `first_row`: the reel's row
// index, 0 (the empty row) past the reel's frames.
inline std::uint32_t RowAt(const text::TextReel& reel, std::size_t first_row,
                           int place) {
  const std::size_t at = first_row + static_cast<std::size_t>(place);
  return at < reel.frame_rows.size() ? reel.frame_rows[at] : 0;
}

// A spelling's size and a hash of its bytes, 128 bits in two words: two
// spellings of the same size and hash are taken to be the same bytes. For
// two different spellings to agree in all 128 bits takes a chance of about
// one in 2^128, far below that of the machine miscomputing, and it spares
// the plan keeping or spelling again every drawing it compares.
struct Measured {
  std::uint64_t size = 0;
  std::uint64_t hash = 0;
  std::uint64_t check = 0;

  friend bool operator==(const Measured&, const Measured&) = default;
};

// One drawing of a row, which one or more rows of frames show: a row of
// the reel drawn whole (kRow), or row `row` drawn over row `under` as the
// cells where they differ (kOverlay), either on its own (base -1) or over
// drawing `base`, a whole row, which it uses first.
struct Drawing {
  enum class Kind : std::uint8_t { kRow, kOverlay };
  Kind kind = Kind::kRow;
  std::uint32_t row = 0;
  std::uint32_t under = 0;
  std::int64_t base = -1;
  // The drawing's own spelling (without its base), measured.
  Measured spelling;
  // How many rows of frames, and drawings over this one, show it.
  std::int64_t uses = 0;
};

// What the plan asks of the spelling: the sizes and hashes of spellings.
class RowMeasure {
 public:
  virtual ~RowMeasure() = default;
  // Row `row` (not the empty row) drawn whole.
  virtual Measured Row(std::uint32_t row) = 0;
  // Row `row` drawn over row `under`; a size of 0 when nothing differs.
  virtual Measured Overlay(std::uint32_t under, std::uint32_t row) = 0;
  // Overlay(before, row) for the row at `place` of shown frame `frame`
  // and the different row `before` at that place of the frame before it,
  // which a measure may have made ahead by frame and place.
  virtual Measured Change(std::size_t frame, int place, std::uint32_t before,
                          std::uint32_t row) {
    (void)frame;
    (void)place;
    return Overlay(before, row);
  }
  // Change(frame, place, before, row).size, which a measure may keep
  // apart from the rest, as the plan weighs every change by it.
  virtual std::uint64_t ChangeSize(std::size_t frame, int place,
                                   std::uint32_t before, std::uint32_t row) {
    return Change(frame, place, before, row).size;
  }
  // A number below ChangeNumbers() for the pair of rows Change(frame,
  // place, ...) weighs, the same for every place that pairs the same two
  // rows, so that the plan finds its drawing again without comparing its
  // spelling; kNoNumber where the measure numbers none.
  static constexpr std::uint32_t kNoNumber = ~std::uint32_t{0};
  virtual std::uint32_t ChangeNumber(std::size_t frame, int place) const {
    (void)frame;
    (void)place;
    return kNoNumber;
  }
  virtual std::size_t ChangeNumbers() const { return 0; }
};

// Which drawing each row of each frame shows, and how each frame is drawn.
struct FramePlan {
  // The drawings, each one spelling: two drawings that spell alike over
  // the same base are one.
  std::vector<Drawing> drawings;
  // Frame f's row r shows drawings[shows[f * height + r]], or nothing for
  // -1: a blank row, or a row a frame of changes leaves as it was.
  std::vector<std::int64_t> shows;
  // Whether each frame is drawn whole (the first of each chunk, and any
  // frame whose changes would cost more than the frame) or as its changes
  // over the frame before it, as a layer over it.
  std::vector<char> drawn_whole;
};

// The plan of `frames` of `reel`, with `height` rows a frame (at least 1).
//
// The first frame of each chunk is drawn whole; a later one as its changes
// when they cost no more than the whole frame: each changed row its
// overlay over the row before it and kChangeRowBytes, against each row of
// the frame drawn whole, kUseBytes for a row drawn whole before, and
// kEmptyRowBytes for an empty row. In a frame drawn whole, a row not drawn
// whole before is drawn over the whole row last shown in its place when
// its overlay and kOverBaseBytes take fewer bytes than the row, as for a
// figure that moves across a still picture; otherwise whole, once, and
// used wherever it shows again.
FramePlan PlanFrames(const text::TextReel& reel, int height,
                     const std::vector<ShownFrame>& frames,
                     RowMeasure& measure);

}  // namespace textreel::svg

#endif  // TEXTREEL_CONVERTER_SVG_SVG_PLAN_H_
