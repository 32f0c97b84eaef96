// The character reel: every frame of an animation as rows of character
// cells, which the writers of the character road (the player page, the
// SVG) spell.
//
// Each distinct row is stored once, in flat storage of the reel's own, and
// a frame is a row index per row. How the rows are read from a frame file,
// and how a page spells them, is left to the readers and the writers.

#ifndef TEXTREEL_CONVERTER_TEXT_TEXT_REEL_H_
#define TEXTREEL_CONVERTER_TEXT_TEXT_REEL_H_

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "converter/internal/byte_stream.h"
#include "converter/text/text_row.h"

namespace textreel::text {

// One row of cells as the reel holds it: views into the reel's storage,
// valid while the reel stands and no row is added. The members read as
// TextRow's do.
struct RowView {
  std::string_view text;
  std::span<const CellShape> shapes;
  std::span<const StyleRun> runs;
  int columns = 0;

  RowView() = default;
  RowView(std::string_view text_in, std::span<const CellShape> shapes_in,
          std::span<const StyleRun> runs_in, int columns_in)
      : text(text_in), shapes(shapes_in), runs(runs_in), columns(columns_in) {}
  // A TextRow seen as the reel would hold it.
  RowView(const TextRow& row)  // NOLINT: a row is a view of itself
      : text(row.text),
        shapes(row.shapes),
        runs(row.runs),
        columns(row.columns) {}
};

// Rows one after another in flat storage: their characters in one byte
// stream, their shapes and runs in one array each, and a small entry per
// row. A row whose every cell is one code point and one column (most rows
// of most animations) stores no shapes, and one whose cells are all of the
// default style no runs: their views point into shared arrays of such
// shapes and runs. Row 0 is the empty row.
class RowTable {
 public:
  RowTable() { Clear(); }
  RowTable(const RowTable&) = delete;
  RowTable& operator=(const RowTable&) = delete;
  RowTable(RowTable&&) = default;
  RowTable& operator=(RowTable&&) = default;

  // Leaves the empty row alone in the table.
  void Clear();
  // Stores a copy of `row` and returns its index.
  std::uint32_t Add(RowView row);
  // Stores copies of `other`'s rows after these, all but its empty row 0:
  // its row i (from 1) becomes row i + the returned offset here.
  std::uint32_t Append(const RowTable& other);
  RowView operator[](std::uint32_t index) const;
  // The characters of row `index` alone, RowView's `text`.
  std::string_view text(std::uint32_t index) const {
    const Entry& entry = entries_[index];
    return {text_.view().data() + entry.text_offset, entry.text_size};
  }
  std::size_t size() const { return entries_.size(); }
  // The bytes the table holds for its rows.
  std::size_t StoredBytes() const;

 private:
  struct Entry {
    std::uint64_t text_offset = 0;
    std::uint32_t text_size = 0;
    // Into shapes_, or kPlain for a row of plain shapes.
    std::uint32_t shapes_offset = 0;
    // Into runs_, or kPlain for a row of one run of the default style.
    std::uint32_t runs_offset = 0;
    // At most kMaxColumns each.
    std::uint16_t cell_count = 0;
    std::uint16_t run_count = 0;
    std::uint16_t columns = 0;
  };
  static_assert(kMaxColumns < 0xFFFF);
  static constexpr std::uint32_t kPlain = 0xFFFFFFFF;

  // A byte stream past a megabyte grows by remapping, never by copying,
  // which matters for the characters of a million distinct rows.
  internal::ByteStream text_;
  std::vector<CellShape> shapes_;
  std::vector<StyleRun> runs_;
  std::vector<Entry> entries_;
};

// Every frame converted, as indexes into a table of rows.
struct TextReel {
  // Columns of the widest row (its trailing plain blanks left out) and
  // rows of every frame; a frame shorter than `height` is padded with
  // empty rows.
  int width = 0;
  int height = 0;
  // Rows as decoded; rows[0] is the empty row. The same row may stand in
  // the table more than once (two lines that decode alike).
  RowTable rows;
  // Row r (from 0) of frame f (from 0) is rows[frame_rows[f * height + r]].
  std::vector<std::uint32_t> frame_rows;
  // The ticks each frame is shown, at least 1.
  std::vector<int> durations;
  // How the bytes were read.
  TextEncoding encoding = TextEncoding::kUtf8;

  std::int64_t frame_count() const {
    return static_cast<std::int64_t>(durations.size());
  }
  // The row with index `index`, or the empty row for an index the table
  // does not hold.
  RowView row(std::uint32_t index) const {
    return index < rows.size() ? rows[index] : RowView{};
  }
};

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_TEXT_REEL_H_
