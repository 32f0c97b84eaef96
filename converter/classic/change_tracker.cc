#include "converter/classic/change_tracker.h"

#include <algorithm>

#include "converter/internal/byte_compare.h"

namespace textreel {

namespace {

constexpr std::array<char, kLineCapacity> MakeBlanks() {
  std::array<char, kLineCapacity> blanks{};
  for (char& blank : blanks) blank = kBlankCell.byte;
  return blanks;
}

// As many blanks as the widest row, to compare a row's padding with.
constexpr std::array<char, kLineCapacity> kBlanks = MakeBlanks();

}  // namespace

void ChangeTracker::Begin(const FrameStore& first_frame, int rows, int width,
                          EncodingMode mode, ChangeList& writer) {
  writer_ = &writer;
  rows_ = rows;
  width_ = width;
  mode_ = mode;
  frame_number_ = 1;
  frame_changed_ = false;
  for (int r = 1; r <= rows; ++r) {
    LineText& reference = reference_[static_cast<std::size_t>(r - 1)];
    reference.Assign(first_frame.row(r).view());
    reference.Truncate(static_cast<std::size_t>(width));
    PadToWidth(reference, static_cast<std::size_t>(width));
  }
  for (RowChanges& changes : last_changes_) {
    changes.count = 0;
    changes.handed_on = false;
  }
  ReelStart start;
  start.width = width;
  start.mode = mode;
  writer.BeginReel(start);
}

void ChangeTracker::Compare(int row, std::string_view cells,
                            RowChanges& changes) const {
  const std::string_view reference =
      reference_[static_cast<std::size_t>(row - 1)].view();
  changes.count = 0;
  const auto note = [&](std::size_t column, char byte) {
    changes.cells[changes.count++] = {static_cast<std::uint16_t>(column),
                                      Cell{byte}};
  };
  internal::ForEachDifference(
      cells.data(), reference.data(), cells.size(),
      [&](std::size_t column) { note(column, cells[column]); });
  // The blanks that pad the line.
  const std::size_t padding = reference.size() - cells.size();
  if (padding > 0) {
    internal::ForEachDifference(kBlanks.data(), reference.data() + cells.size(),
                                padding, [&](std::size_t offset) {
                                  note(cells.size() + offset, kBlankCell.byte);
                                });
  }
}

void ChangeTracker::TrackChangedRow(int row, const RowRead& read) {
  RowChanges& changes = last_changes_[static_cast<std::size_t>(row - 1)];
  // A repeated line has the changes its last reading had.
  if (!read.repeats) {
    Compare(row, read.cells.bytes().substr(0, static_cast<std::size_t>(width_)),
            changes);
    changes.handed_on = false;
  }
  // Frame 1 leaves the reference as the first frame was surveyed, which is
  // what a page shows first.
  if (changes.count == 0 || frame_number_ == 1) return;
  frame_changed_ = true;
  writer_->ChangeRow(
      row, {changes.cells.data(), changes.count},
      changes.handed_on ? RowRepeat::kSameAsLastTime : RowRepeat::kNew);
  changes.handed_on = true;
  if (mode_ == EncodingMode::kDelta) {
    // The row becomes the reference for the next frame, so the same line
    // met again changes nothing.
    char* reference = reference_[static_cast<std::size_t>(row - 1)].data();
    for (std::size_t i = 0; i < changes.count; ++i) {
      reference[changes.cells[i].column] = changes.cells[i].cell.byte;
    }
    changes.count = 0;
  }
}

void ChangeTracker::EndFrame(int duration) {
  FrameEnd end;
  end.number = frame_number_;
  end.duration = duration;
  end.changed = frame_changed_;
  end.reference = {reference_.data(), static_cast<std::size_t>(rows_)};
  writer_->EndFrame(end);
  ++frame_number_;
  frame_changed_ = false;
}

void ChangeTracker::End() { writer_->EndReel(); }

}  // namespace textreel
