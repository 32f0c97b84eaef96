// A terminal emulator of the kind recordings declare (xterm-256color): a
// screen of cells fed the bytes a program wrote, with the cursor, the
// modes, the scroll region, the tab stops, the alternate screen and the
// DEC line-drawing set, and the visible rows read back as the character
// road's rows.
//
// Cells are made as the frame file's cells are: grapheme clusters and
// widths from cells.h, colours and attributes from sgr.h's ApplySgr, so a
// frame file and a recording of the same text give the same cells. The
// splitting of the stream into sequences is sequence_parser.h's; reading a
// recording, taking frames and their times are left to the callers.

#ifndef TEXTREEL_CONVERTER_TERMINAL_TERMINAL_H_
#define TEXTREEL_CONVERTER_TERMINAL_TERMINAL_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "converter/terminal/sequence_parser.h"
#include "converter/text/cells.h"
#include "converter/text/screen.h"
#include "converter/text/sgr.h"
#include "converter/text/text_reel.h"
#include "converter/text/text_row.h"

namespace textreel::terminal {

// The largest screen, in both directions.
inline constexpr int kMaxScreenSide = 1000;

class Terminal final : private SequenceHandler {
 public:
  // A screen of `columns` x `rows`, each clamped to 1 to kMaxScreenSide.
  Terminal(int columns, int rows);

  // Reads the next bytes of the stream. A sequence or character they cut
  // is completed by the next Feed.
  void Feed(std::string_view bytes);

  // Blanks every cell of the screen in use and puts the cursor home, as a
  // player of ANSI animations does before each frame (ESC [2J ESC [H: the
  // cells take the background in force), without touching the parser: a
  // sequence begun before it goes on after it, and the SGR state, the
  // modes and the scroll region stay as they were.
  void ClearAndHome();

  // Sets colour `index` (0 to 255) of the terminal's own palette, which
  // SGR's colour numbers go through and a reset (RIS, OSC 104) returns to,
  // as a theme does before the first byte.
  void SetPaletteColor(int index, std::uint32_t rgb);
  // Sets the terminal's own palette whole, as a theme file gives it.
  void SetOwnPalette(const text::Palette& palette);

  // Changes the screen's size (clamped as the constructor's). On the main
  // screen a change of width rewraps the lines that auto-wrap broke, as
  // terminals of today do, the cursor keeping its place in its line; the
  // alternate screen's rows keep their cells from column 0. Rows that no
  // longer fit leave from the top when the cursor would otherwise fall
  // off, else from the bottom. The scroll region becomes the whole screen.
  void Resize(int columns, int rows);

  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // The cursor as a frame shows it: always on the screen, a cursor waiting
  // to wrap after the last column at that column.
  text::FrameCursor cursor() const;
  bool alternate_screen() const { return active_ == &alternate_; }
  // Whether a synchronized update (mode 2026) is open: the screen is being
  // drawn and is not to be shown until it ends.
  bool synchronized_update() const { return synchronized_update_; }

  // The default colours a program set (OSC 10 and 11), 0xRRGGBB, or
  // text::kDefaultColor while it has set none: the page's own colours.
  // Cells keep text::kDefaultColor for them either way.
  std::uint32_t default_foreground() const { return default_foreground_; }
  std::uint32_t default_background() const { return default_background_; }

  // Row `row` (from 0) as the character road has rows: every cell of the
  // row, wide cells once, and the trailing plain blanks left out as
  // RowBuilder::Finish leaves them.
  void ReadRow(int row, text::TextRow& out) const;

  // A number that changes whenever row `row`'s cells may have changed and
  // that no other row of the terminal has had: a row moved by scrolling
  // keeps its version, so that a reader of the screen need not read it
  // again.
  std::uint64_t RowVersion(int row) const {
    return active_->rows[static_cast<std::size_t>(row)].version;
  }

  // Whether row `row` has been written, erased or moved since the last
  // ClearTouched (a row written with what it held counts as touched).
  bool RowTouched(int row) const {
    return active_->rows[static_cast<std::size_t>(row)].touched;
  }
  void ClearTouched();

  // What the stream held that shows differently from what it says.
  struct Counts {
    // Invalid UTF-8 sequences, each a U+FFFD cell.
    std::int64_t invalid_sequences = 0;
    // Code points dropped from clusters past kMaxCellCodePoints.
    std::int64_t dropped_code_points = 0;
  };
  Counts counts() const;

 private:
  // One cell of the screen. `width` is 1 or 2, or 0 for the column a wide
  // cell covers to its right.
  struct Cell {
    char32_t code_point = U' ';
    // 0 for a cell of one code point, else 1 + its index in clusters_.
    std::uint32_t cluster = 0;
    text::CellStyle style;
    std::uint8_t width = 1;
  };
  struct Row {
    std::vector<Cell> cells;
    bool touched = true;
    // The row may hold other than blank cells of the default style: it has
    // been written since ClearAndHome last blanked it.
    bool written = true;
    // See RowVersion.
    std::uint64_t version = 0;
    // The row goes on from the one above it, which auto-wrap left.
    bool continuation = false;
  };
  struct SavedCursor {
    int row = 0;
    int column = 0;
    bool pending_wrap = false;
    text::CellStyle style;
    bool origin_mode = false;
    bool graphics[2] = {false, false};
    int shift = 0;
  };
  struct Screen {
    std::vector<Row> rows;
    SavedCursor saved;
  };
  // The cell a cluster is being built in, while the code points that come
  // next may still join it.
  struct OpenCluster {
    bool open = false;
    int row = 0;
    int column = 0;
    char32_t previous = 0;
    std::int32_t break_state = 0;
    int code_points = 0;
    text::ClusterWidth width;
  };

  // SequenceHandler.
  void Print(char32_t code_point) override;
  void PrintAscii(std::string_view run) override;
  void Execute(unsigned char control) override;
  void DispatchEscape(const EscapeSequence& sequence) override;
  void DispatchControl(const ControlSequence& sequence) override;
  void DispatchOsc(std::string_view body) override;

  void SetMode(const ControlSequence& sequence, bool on);
  // OSC 4 and 104: colours of the palette set and reset.
  void SetPaletteColors(std::string_view list);
  void ResetPaletteColors(std::string_view list);
  void SetPrivateMode(std::uint32_t mode, bool on);

  // Writes a new cell of one code point and `width` columns at the cursor,
  // wrapping first where it has to.
  void PutNew(char32_t code_point, int width);
  // Opens a cluster of `code_point` in the cell at `row`, `column`.
  void OpenClusterAt(int row, int column, char32_t code_point);
  // Joins `code_point` to the open cluster's cell.
  void Join(char32_t code_point);
  void Widen();

  Row& MutableRow(int row);
  Cell Blank() const;
  // Clears what remains of wide cells that [first, last) cuts on `row`.
  void SplitWideAt(int row, int first, int last);
  void EraseCells(int row, int first, int last);
  void EraseRows(int first, int last);
  // Moves rows [top, bottom] up (count > 0) or down by `count`, bringing
  // blank rows in.
  void ScrollRegion(int top, int bottom, int count);

  void LineFeed();
  void ReverseIndex();
  void CarriageReturn();
  void MoveTo(int row, int column);
  void MoveToOrigin(int row, int column);
  void Tab(int count);
  void BackTab(int count);
  void InsertCells(int count);
  void DeleteCells(int count);
  void InsertLines(int count);
  void DeleteLines(int count);
  void SaveCursor();
  void RestoreCursor();
  void EnterAlternate(bool save_cursor);
  void LeaveAlternate(bool restore_cursor);
  void ResetTabs();
  void SoftReset();
  void FullReset();
  void FillScreenWith(char32_t code_point);
  // Wraps the main screen's lines again at `columns`.
  void Rewrap(int columns);
  // Moves to the start of the next row for a character that did not fit.
  void WrapLine();

  // The UTF-8 of a cell's code points.
  std::string_view CellText(const Cell& cell, char* single) const;
  std::uint32_t InternCluster(const std::string& text);

  SequenceParser parser_;
  int columns_;
  int rows_;
  Screen main_;
  Screen alternate_;
  Screen* active_ = &main_;

  int row_ = 0;
  int column_ = 0;
  // The cursor stands after the last column, waiting for the next
  // character to wrap it to the next line.
  bool pending_wrap_ = false;
  text::CellStyle style_;
  int top_ = 0;
  int bottom_ = 0;
  std::vector<bool> tab_stops_;

  bool auto_wrap_ = true;
  bool origin_mode_ = false;
  bool insert_mode_ = false;
  bool new_line_mode_ = false;
  bool cursor_visible_ = true;
  text::CursorShape cursor_shape_ = text::CursorShape::kBlock;
  bool cursor_blinking_ = false;
  bool synchronized_update_ = false;
  // G0 and G1: whether each is the DEC special graphics set; `shift_` is
  // the one in use (SI 0, SO 1).
  bool graphics_[2] = {false, false};
  int shift_ = 0;

  // The palette SGR's colour numbers go through; a change applies to the
  // colours set after it, as cells keep their colours resolved. A reset
  // returns it to the terminal's own, xterm's unless a theme set it.
  text::Palette palette_;
  text::Palette own_palette_ = text::XtermPalette();
  std::uint32_t default_foreground_ = text::kDefaultColor;
  std::uint32_t default_background_ = text::kDefaultColor;

  OpenCluster cluster_;
  // The last character printed, for REP; 0 when there is none.
  char32_t last_printed_ = 0;

  // The last row version given.
  std::uint64_t versions_ = 0;

  std::vector<std::string> clusters_;
  std::unordered_map<std::string, std::uint32_t> cluster_index_;
  std::int64_t dropped_code_points_ = 0;
};

}  // namespace textreel::terminal

#endif  // TEXTREEL_CONVERTER_TERMINAL_TERMINAL_H_
