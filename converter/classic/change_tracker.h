// The change tracker: each frame against a reference, and the cells that
// differ handed on to the change list.
//
// In Delta mode the reference is the frame before, in KeyFrame mode the
// first frame. The tracker keeps its reference in storage of its own, made
// once; FrameStore, the first frame as read, is only read. It knows nothing
// of files or pages: rows come from the frame reader, changes go to the
// change list.

#ifndef TEXTREEL_CONVERTER_CLASSIC_CHANGE_TRACKER_H_
#define TEXTREEL_CONVERTER_CLASSIC_CHANGE_TRACKER_H_

#include <array>
#include <cstddef>
#include <cstdint>

#include "converter/classic/cell.h"
#include "converter/classic/change_list.h"
#include "converter/classic/frame_reader.h"
#include "converter/classic/frame_store.h"
#include "converter/classic/reel_events.h"
#include "converter/settings.h"

namespace textreel {

class ChangeTracker {
 public:
  // Starts a reel of frames of `rows` rows and `width` cells, with the first
  // frame `first_frame` as the reference, and opens frame 1. Tells the
  // change list the reel's shape.
  void Begin(const FrameStore& first_frame, int rows, int width,
             EncodingMode mode, ChangeList& writer);

  // Compares row `row` of the open frame with the reference and hands its
  // changed cells to the writer. A line shorter than the width is padded
  // with blanks; a longer one (a file grown since the survey) is cut, as
  // the frame has no cells past the width. Frame 1 is the reference itself
  // and hands on nothing, even where a file changed since the survey says
  // otherwise.
  void TrackRow(int row, const RowRead& read) {
    // A repeated line whose changes are none, the commonest row of all.
    if (read.repeats &&
        last_changes_[static_cast<std::size_t>(row - 1)].count == 0) {
      return;
    }
    TrackChangedRow(row, read);
  }

  // Ends the open frame, shown for `duration` ticks, and opens the next.
  void EndFrame(int duration);

  // Ends the reel.
  void End();

 private:
  // The cells of one row that differ from the reference, in column order.
  struct RowChanges {
    std::array<CellChange, kLineCapacity> cells;
    std::size_t count = 0;
    // Whether these were the row's last ChangeRow.
    bool handed_on = false;
  };

  // TrackRow for a row that may have changes.
  void TrackChangedRow(int row, const RowRead& read);
  // Fills `changes` with the cells where `cells`, padded to the width,
  // differ from reference row `row`.
  void Compare(int row, std::string_view cells, RowChanges& changes) const;

  std::array<LineText, FrameStore::kRows> reference_{};
  // For each row, the changes its last line has against the reference as it
  // stands now, so that the same line met again needs no comparison.
  std::array<RowChanges, FrameStore::kRows> last_changes_{};
  ChangeList* writer_ = nullptr;
  int rows_ = 0;
  int width_ = 0;
  EncodingMode mode_ = EncodingMode::kDelta;
  std::int64_t frame_number_ = 1;
  bool frame_changed_ = false;
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CLASSIC_CHANGE_TRACKER_H_
