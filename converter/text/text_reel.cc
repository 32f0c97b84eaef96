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
  entries_.assign(1, Entry{});
}

std::uint32_t RowTable::Add(RowView row) {
  // A row of a test may hold more cells than a line can give; cells past
  // kMaxColumns are not kept.
  const std::size_t cells =
      std::min(row.shapes.size(), static_cast<std::size_t>(kMaxColumns));
  Segment& segment = segments_.back();
  Entry entry;
  entry.segment = static_cast<std::uint16_t>(segments_.size() - 1);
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
  entries_.push_back(entry);
  return static_cast<std::uint32_t>(entries_.size() - 1);
}

std::uint32_t RowTable::Append(RowTable&& other) {
  const auto offset = static_cast<std::uint32_t>(entries_.size() - 1);
  if (segments_.size() + other.segments_.size() > kMaxSegments) {
    for (std::uint32_t k = 1; k < other.size(); ++k) Add(other[k]);
    other.Clear();
    return offset;
  }
  const auto first = static_cast<std::uint16_t>(segments_.size());
  for (Segment& segment : other.segments_) {
    segments_.push_back(std::move(segment));
  }
  const std::size_t needed = entries_.size() + other.entries_.size() - 1;
  if (entries_.capacity() < needed) {
    entries_.reserve(std::max(needed, 2 * entries_.capacity()));
  }
  for (std::size_t k = 1; k < other.entries_.size(); ++k) {
    Entry entry = other.entries_[k];
    entry.segment = static_cast<std::uint16_t>(entry.segment + first);
    entries_.push_back(entry);
  }
  other.Clear();
  return offset;
}

void RowTable::Reserve(std::size_t rows) { entries_.reserve(rows); }

RowView RowTable::operator[](std::uint32_t index) const {
  assert(index < entries_.size());
  const Entry& entry = entries_[index];
  const Segment& segment = segments_[entry.segment];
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
  std::size_t bytes = entries_.size() * sizeof(Entry);
  for (const Segment& segment : segments_) {
    bytes += segment.text.size() + segment.shapes.size() * sizeof(CellShape) +
             segment.runs.size() * sizeof(StyleRun);
  }
  return bytes;
}

}  // namespace textreel::text
