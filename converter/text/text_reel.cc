#include "converter/text/text_reel.h"

#include <algorithm>
#include <array>
#include <cassert>

namespace textreel::text {

namespace {

// The shapes of a row of plain cells, as many as a row can have cells:
// every cell is at least one column wide, and a row at most kMaxColumns.
const std::array<CellShape, kMaxColumns>& PlainShapes() {
  static const std::array<CellShape, kMaxColumns> shapes{};
  return shapes;
}

// The one run of a row of `cells` cells all of the default style, for
// each count of cells a row can have.
const std::array<StyleRun, kMaxColumns + 1>& PlainRuns() {
  static const std::array<StyleRun, kMaxColumns + 1> runs = [] {
    std::array<StyleRun, kMaxColumns + 1> all{};
    for (std::uint32_t cells = 0; cells <= kMaxColumns; ++cells) {
      all[cells] = {CellStyle{}, cells};
    }
    return all;
  }();
  return runs;
}

}  // namespace

void RowTable::Clear() {
  segments_.clear();
  segments_.emplace_back();
  segments_[0].entries.assign(1, Entry{});
  begins_.assign(1, 0);
  size_ = 1;
}

std::uint32_t RowTable::Add(RowView row) {
  // A row of a test may hold more cells than a line can give; cells past
  // kMaxColumns are not kept.
  const std::size_t cells =
      std::min(row.shapes.size(), static_cast<std::size_t>(kMaxColumns));
  Segment& segment = segments_.back();
  Entry entry;
  entry.text_offset = segment.text.size();
  entry.text_size = static_cast<std::uint32_t>(row.text.size());
  entry.cell_count = static_cast<std::uint16_t>(cells);
  entry.columns =
      static_cast<std::uint16_t>(std::min(row.columns, kMaxColumns));
  segment.text.Append(row.text.data(), row.text.size());
  if (std::all_of(
          row.shapes.begin(), row.shapes.begin() + cells,
          [](const CellShape& shape) { return shape == CellShape{}; })) {
    entry.shapes_offset = kPlain;
  } else {
    entry.shapes_offset = static_cast<std::uint32_t>(segment.shapes.size());
    segment.shapes.insert(segment.shapes.end(), row.shapes.begin(),
                          row.shapes.begin() + cells);
  }
  if (row.runs.size() == 1 && row.runs[0].style.IsDefault() &&
      row.runs[0].cells == cells) {
    entry.runs_offset = kPlain;
    entry.run_count = 1;
  } else {
    entry.runs_offset = static_cast<std::uint32_t>(segment.runs.size());
    entry.run_count = static_cast<std::uint16_t>(row.runs.size());
    segment.runs.insert(segment.runs.end(), row.runs.begin(), row.runs.end());
  }
  segment.entries.push_back(entry);
  return static_cast<std::uint32_t>(size_++);
}

std::uint32_t RowTable::Append(RowTable&& other) {
  const auto offset = static_cast<std::uint32_t>(size_ - 1);
  if (other.size_ <= 1) {
    other.Clear();
    return offset;
  }
  if (segments_.size() + other.segments_.size() > kMaxSegments) {
    for (std::uint32_t k = 1; k < other.size(); ++k) Add(other[k]);
    other.Clear();
    return offset;
  }
  for (Segment& segment : other.segments_) {
    // Its row 0, the empty row, is this table's own.
    const std::uint32_t begin = std::max<std::uint32_t>(segment.begin, 1);
    if (begin - segment.base >= segment.entries.size()) continue;
    segment.begin = offset + begin;
    segment.base += offset;
    begins_.push_back(segment.begin);
    segments_.push_back(std::move(segment));
  }
  size_ += other.size_ - 1;
  other.Clear();
  return offset;
}

RowView RowTable::operator[](std::uint32_t index) const {
  assert(index < size_);
  const Segment& segment = SegmentOf(index);
  const Entry& entry = segment.entries[index - segment.base];
  const std::span<const CellShape> shapes =
      entry.shapes_offset == kPlain
          ? std::span<const CellShape>(PlainShapes().data(), entry.cell_count)
          : std::span<const CellShape>(
                segment.shapes.data() + entry.shapes_offset, entry.cell_count);
  const std::span<const StyleRun> runs =
      entry.runs_offset == kPlain
          ? std::span<const StyleRun>(&PlainRuns()[entry.cell_count], 1)
          : std::span<const StyleRun>(segment.runs.data() + entry.runs_offset,
                                      entry.run_count);
  return RowView(
      std::string_view(segment.text.view().data() + entry.text_offset,
                       entry.text_size),
      shapes, runs, entry.columns);
}

std::size_t RowTable::StoredBytes() const {
  std::size_t bytes = 0;
  for (const Segment& segment : segments_) {
    bytes += segment.text.size() + segment.shapes.size() * sizeof(CellShape) +
             segment.runs.size() * sizeof(StyleRun) +
             segment.entries.size() * sizeof(Entry);
  }
  return bytes;
}

}  // namespace textreel::text
