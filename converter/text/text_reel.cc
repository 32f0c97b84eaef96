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
  text_.Truncate(0);
  shapes_.clear();
  runs_.clear();
  entries_.assign(1, Entry{});
}

std::uint32_t RowTable::Add(RowView row) {
  // A row of a test may hold more cells than a line can give; cells past
  // kMaxColumns are not kept.
  const std::size_t cells =
      std::min(row.shapes.size(), static_cast<std::size_t>(kMaxColumns));
  Entry entry;
  entry.text_offset = text_.size();
  entry.text_size = static_cast<std::uint32_t>(row.text.size());
  entry.cell_count = static_cast<std::uint16_t>(cells);
  entry.columns =
      static_cast<std::uint16_t>(std::min(row.columns, kMaxColumns));
  text_.Append(row.text.data(), row.text.size());
  if (std::all_of(
          row.shapes.begin(), row.shapes.begin() + cells,
          [](const CellShape& shape) { return shape == CellShape{}; })) {
    entry.shapes_offset = kPlain;
  } else {
    entry.shapes_offset = static_cast<std::uint32_t>(shapes_.size());
    shapes_.insert(shapes_.end(), row.shapes.begin(),
                   row.shapes.begin() + cells);
  }
  if (row.runs.size() == 1 && row.runs[0].style.IsDefault() &&
      row.runs[0].cells == cells) {
    entry.runs_offset = kPlain;
    entry.run_count = 1;
  } else {
    entry.runs_offset = static_cast<std::uint32_t>(runs_.size());
    entry.run_count = static_cast<std::uint16_t>(row.runs.size());
    runs_.insert(runs_.end(), row.runs.begin(), row.runs.end());
  }
  entries_.push_back(entry);
  return static_cast<std::uint32_t>(entries_.size() - 1);
}

std::uint32_t RowTable::Append(const RowTable& other) {
  const auto offset = static_cast<std::uint32_t>(entries_.size() - 1);
  const std::uint64_t text_offset = text_.size();
  const auto shapes_offset = static_cast<std::uint32_t>(shapes_.size());
  const auto runs_offset = static_cast<std::uint32_t>(runs_.size());
  text_.Append(other.text_.view().data(), other.text_.size());
  shapes_.insert(shapes_.end(), other.shapes_.begin(), other.shapes_.end());
  runs_.insert(runs_.end(), other.runs_.begin(), other.runs_.end());
  entries_.reserve(entries_.size() + other.entries_.size() - 1);
  for (std::size_t k = 1; k < other.entries_.size(); ++k) {
    Entry entry = other.entries_[k];
    entry.text_offset += text_offset;
    if (entry.shapes_offset != kPlain) entry.shapes_offset += shapes_offset;
    if (entry.runs_offset != kPlain) entry.runs_offset += runs_offset;
    entries_.push_back(entry);
  }
  return offset;
}

RowView RowTable::operator[](std::uint32_t index) const {
  assert(index < entries_.size());
  const Entry& entry = entries_[index];
  const std::span<const CellShape> shapes =
      entry.shapes_offset == kPlain
          ? std::span<const CellShape>(PlainShapes().data(), entry.cell_count)
          : std::span<const CellShape>(shapes_.data() + entry.shapes_offset,
                                       entry.cell_count);
  const std::span<const StyleRun> runs =
      entry.runs_offset == kPlain
          ? std::span<const StyleRun>(&PlainRuns()[entry.cell_count], 1)
          : std::span<const StyleRun>(runs_.data() + entry.runs_offset,
                                      entry.run_count);
  return RowView(std::string_view(text_.view().data() + entry.text_offset,
                                  entry.text_size),
                 shapes, runs, entry.columns);
}

std::size_t RowTable::StoredBytes() const {
  return text_.size() + shapes_.size() * sizeof(CellShape) +
         runs_.size() * sizeof(StyleRun) + entries_.size() * sizeof(Entry);
}

}  // namespace textreel::text
