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

}  // namespace

void RowTable::Clear() {
  text_.Truncate(0);
  shapes_.clear();
  runs_.clear();
  entries_.assign(1, Entry{});
}

std::uint32_t RowTable::Add(RowView row) {
  Entry entry;
  entry.text_offset = text_.size();
  entry.text_size = static_cast<std::uint32_t>(row.text.size());
  entry.cell_count = static_cast<std::uint32_t>(row.shapes.size());
  entry.columns = row.columns;
  text_.Append(row.text.data(), row.text.size());
  const bool plain =
      row.shapes.size() <= kMaxColumns &&
      std::all_of(row.shapes.begin(), row.shapes.end(),
                  [](const CellShape& shape) { return shape == CellShape{}; });
  if (plain) {
    entry.shapes_offset = kPlainShapes;
  } else {
    entry.shapes_offset = static_cast<std::uint32_t>(shapes_.size());
    shapes_.insert(shapes_.end(), row.shapes.begin(), row.shapes.end());
  }
  entry.runs_offset = static_cast<std::uint32_t>(runs_.size());
  entry.run_count = static_cast<std::uint32_t>(row.runs.size());
  runs_.insert(runs_.end(), row.runs.begin(), row.runs.end());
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
    if (entry.shapes_offset != kPlainShapes)
      entry.shapes_offset += shapes_offset;
    entry.runs_offset += runs_offset;
    entries_.push_back(entry);
  }
  return offset;
}

RowView RowTable::operator[](std::uint32_t index) const {
  assert(index < entries_.size());
  const Entry& entry = entries_[index];
  const std::span<const CellShape> shapes =
      entry.shapes_offset == kPlainShapes
          ? std::span<const CellShape>(PlainShapes().data(), entry.cell_count)
          : std::span<const CellShape>(shapes_.data() + entry.shapes_offset,
                                       entry.cell_count);
  return RowView(std::string_view(text_.view().data() + entry.text_offset,
                                  entry.text_size),
                 shapes,
                 std::span<const StyleRun>(runs_.data() + entry.runs_offset,
                                           entry.run_count),
                 entry.columns);
}

std::size_t RowTable::StoredBytes() const {
  return text_.size() + shapes_.size() * sizeof(CellShape) +
         runs_.size() * sizeof(StyleRun) + entries_.size() * sizeof(Entry);
}

}  // namespace textreel::text
