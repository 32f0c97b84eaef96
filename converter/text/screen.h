// The screen interface cells are written through, and its first
// implementation, RowBuilder, which makes the cells of one line a TextRow.
// A reader that places characters (the line decoder, a terminal emulator)
// decides which cell goes where; a screen only keeps what it is given.
//
// What a screen does with a cell written over another, or past its edge,
// is its own affair; RowBuilder takes cells only in order.

#ifndef TEXTREEL_CONVERTER_TEXT_SCREEN_H_
#define TEXTREEL_CONVERTER_TEXT_SCREEN_H_

#include <cstddef>
#include <string_view>

#include "converter/text/text_row.h"

namespace textreel::text {

class CellScreen {
 public:
  virtual ~CellScreen() = default;

  // Puts one cell at `row` and `column` (both from 0): `characters` are the
  // UTF-8 of its code points (1 to kMaxCellCodePoints), `width` its columns
  // (1, or 2 for a wide cell, which covers `column` and the one after it).
  virtual void PutCell(int row, int column, std::string_view characters,
                       int width, const CellStyle& style) = 0;

  // Puts a cell of one column for each byte of `printable` (each 0x20 to
  // 0x7E), from `column` on, all in `style`: what PutCell would do byte by
  // byte, in one call, as most text is such runs.
  virtual void PutAsciiCells(int row, int column, std::string_view printable,
                             const CellStyle& style);
};

// A screen of one row that is a TextRow: cells must come in order, each at
// the column where the one before ended, on row 0.
class RowBuilder final : public CellScreen {
 public:
  // Clears `row`, which the builder then fills.
  explicit RowBuilder(TextRow& row);

  void PutCell(int row, int column, std::string_view characters, int width,
               const CellStyle& style) override;
  void PutAsciiCells(int row, int column, std::string_view printable,
                     const CellStyle& style) override;

  // Leaves out the trailing plain blanks: cells of one U+0020 with the
  // default background and neither inverse, underline nor strike, which
  // are what a writer pads every row with up to the frame width.
  void Finish();

 private:
  // Adds `cells` cells of `style` to the runs.
  void AddToRuns(std::size_t cells, const CellStyle& style);

  TextRow& row_;
};

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_SCREEN_H_
