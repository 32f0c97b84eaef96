// The cell, the unit of a frame: what one place of the character grid holds.
//
// A cell is one byte of the frame file, one column wide, shown as the
// character that byte stands for. Rows of cells are handed on as the bytes
// they are made of (CellRow), so that comparing and copying rows stays a
// matter of byte ranges; a CellChange names one cell of a row that a frame
// changes.

#ifndef TEXTREEL_CONVERTER_CLASSIC_CELL_H_
#define TEXTREEL_CONVERTER_CLASSIC_CELL_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace textreel {

struct Cell {
  char byte = ' ';

  friend bool operator==(Cell, Cell) = default;
};

// The cell that pads a row shorter than the frame.
inline constexpr Cell kBlankCell{' '};

// A row of cells, one byte each, as it stands in the reader's buffer or in a
// frame held by the tracker.
class CellRow {
 public:
  constexpr CellRow() = default;
  constexpr explicit CellRow(std::string_view bytes) : bytes_(bytes) {}

  std::size_t size() const { return bytes_.size(); }
  Cell operator[](std::size_t column) const { return Cell{bytes_[column]}; }
  std::string_view bytes() const { return bytes_; }

 private:
  std::string_view bytes_;
};

// One changed cell of a row: its column, counted from 0, and what it holds
// now.
struct CellChange {
  std::uint16_t column;
  Cell cell;
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CLASSIC_CELL_H_
