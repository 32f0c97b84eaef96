#include "converter/terminal/screen_frames.h"

#include <algorithm>
#include <functional>
#include <span>
#include <string_view>

namespace textreel::terminal {

namespace {

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
  // The 64-bit finaliser of MurmurHash3, over the running hash and value.
  hash ^= value + 0x9E3779B97F4A7C15ULL + (hash << 6) + (hash >> 2);
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDULL;
  hash ^= hash >> 33;
  return hash;
}

std::uint64_t RowHash(const text::TextRow& row) {
  std::uint64_t hash = std::hash<std::string_view>{}(row.text);
  hash = Mix(hash, static_cast<std::uint64_t>(row.columns));
  // A row of as many bytes as cells is all cells of one byte, each of one
  // code point and one column: its text tells its shapes.
  if (row.text.size() != row.shapes.size()) {
    for (const text::CellShape& shape : row.shapes) {
      hash = Mix(hash, (std::uint64_t{shape.code_points} << 8) | shape.columns);
    }
  }
  for (const text::StyleRun& run : row.runs) {
    hash = Mix(hash, (std::uint64_t{run.style.foreground} << 32) |
                         run.style.background);
    hash = Mix(hash, (std::uint64_t{run.style.flags} << 32) | run.cells);
  }
  return hash;
}

template <typename Row>
bool SameRow(const text::RowView& stored, const Row& row) {
  return stored.columns == row.columns && stored.text == row.text &&
         std::ranges::equal(stored.shapes, row.shapes) &&
         std::ranges::equal(stored.runs, row.runs);
}

}  // namespace

ScreenFrames::ScreenFrames(text::TextReel& reel, bool with_cursors)
    : reel_(reel), with_cursors_(with_cursors) {
  reel_ = text::TextReel{};
  starts_.push_back(0);
}

std::uint32_t ScreenFrames::Intern(const text::TextRow& row) {
  if (row.shapes.empty()) return 0;
  const std::uint64_t hash = RowHash(row);
  const auto [at, added] = stored_.try_emplace(hash, 0);
  if (!added && SameRow(reel_.rows[at->second], row)) return at->second;
  const std::uint32_t index = reel_.rows.Add(row);
  // Of two rows of one hash the first keeps the place; the second is
  // stored again each time it is met, which a 64-bit hash makes rare.
  if (added) at->second = index;
  return index;
}

bool ScreenFrames::Take(Terminal& terminal, int duration,
                        bool only_if_changed) {
  const int rows = terminal.rows();
  // A new size or the other screen: every row is read afresh.
  const bool whole = static_cast<int>(screen_.size()) != rows ||
                     terminal.columns() != columns_ ||
                     terminal.alternate_screen() != alternate_ ||
                     frame_count() == 0;
  bool changed = whole;
  screen_.resize(static_cast<std::size_t>(rows), 0);
  // Forgets the rows of long ago, keeping those of the screen.
  if (by_version_.size() > 8 * static_cast<std::size_t>(rows) + 1024) {
    by_version_.clear();
  }
  for (int row = 0; row < rows; ++row) {
    if (!whole && !terminal.RowTouched(row)) continue;
    const std::uint64_t version = terminal.RowVersion(row);
    std::uint32_t index = 0;
    if (const auto known = by_version_.find(version);
        known != by_version_.end()) {
      // A row moved, or shown before: its cells are those read then.
      index = known->second;
    } else {
      terminal.ReadRow(row, read_);
      index = Intern(read_);
      by_version_.emplace(version, index);
    }
    std::uint32_t& kept = screen_[static_cast<std::size_t>(row)];
    // Two indexes of one row differ only for a row stored twice.
    if (index != kept && !SameRow(reel_.rows[kept], reel_.rows[index])) {
      changed = true;
    }
    kept = index;
  }
  terminal.ClearTouched();
  columns_ = terminal.columns();
  alternate_ = terminal.alternate_screen();
  const text::FrameCursor cursor = terminal.cursor();
  if (with_cursors_ && cursor != cursor_) changed = true;
  cursor_ = cursor;
  if (only_if_changed && !changed) return false;

  rows_.insert(rows_.end(), screen_.begin(), screen_.end());
  starts_.push_back(rows_.size());
  reel_.durations.push_back(duration);
  if (with_cursors_) reel_.cursors.push_back(cursor);
  columns_of_.push_back(columns_);
  widest_ = std::max(widest_, columns_);
  tallest_ = std::max(tallest_, rows);
  return true;
}

void ScreenFrames::KeepFrames(std::size_t first, std::size_t count) {
  const std::size_t frames = frame_count();
  first = std::min(first, frames);
  const std::size_t end = first + std::min(count, frames - first);
  const auto from = static_cast<std::ptrdiff_t>(first);
  const auto to = static_cast<std::ptrdiff_t>(end);
  rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(starts_[end]),
              rows_.end());
  rows_.erase(rows_.begin(),
              rows_.begin() + static_cast<std::ptrdiff_t>(starts_[first]));
  std::vector<std::size_t> starts(starts_.begin() + from,
                                  starts_.begin() + to + 1);
  for (std::size_t& start : starts) start -= starts_[first];
  starts_ = std::move(starts);
  const auto keep = [from, to](auto& values) {
    values.erase(values.begin() + to, values.end());
    values.erase(values.begin(), values.begin() + from);
  };
  keep(reel_.durations);
  keep(columns_of_);
  if (with_cursors_) keep(reel_.cursors);
  widest_ = 0;
  tallest_ = 0;
  for (std::size_t f = 0; f < frame_count(); ++f) {
    widest_ = std::max(widest_, columns_of_[f]);
    tallest_ =
        std::max(tallest_, static_cast<int>(starts_[f + 1] - starts_[f]));
  }
}

void ScreenFrames::Finish() {
  reel_.width = widest_;
  reel_.height = std::max(tallest_, 1);
  reel_.frame_rows.Clear(reel_.height);
  std::vector<std::uint32_t> sizes;
  sizes.reserve(frame_count());
  for (std::size_t f = 0; f < frame_count(); ++f) {
    sizes.push_back(static_cast<std::uint32_t>(starts_[f + 1] - starts_[f]));
  }
  const std::span<std::uint32_t> laid = reel_.frame_rows.AddFrames(sizes);
  std::copy(rows_.begin(), rows_.end(), laid.begin());
  rows_ = {};
  starts_.assign(1, 0);
  columns_of_ = {};
  stored_ = {};
  by_version_ = {};
}

}  // namespace textreel::terminal
