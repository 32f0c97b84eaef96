/*
 * Keeps the cell grids, cursor and modes of an emulated terminal and changes them as bytes arrive.
 * Feed hands the bytes to the parser, which calls back into Print, PrintAscii, Execute and the
 * Dispatch methods; these work through a small set of cursor, erase and scroll helpers on the
 * active one of two screens. Two pieces of state tie the printing code together: a wrap that is
 * pending after the last column is filled, and the open grapheme cluster that a following code
 * point may still join. ReadRow goes the other way and turns a row of cells into styled text.
 * Touched marks and version numbers on the rows tell a reader what has changed.
 */
#include "converter/terminal/terminal.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "converter/text/sgr.h"
#include "converter/text/utf8.h"

namespace textreel::terminal {

namespace {

constexpr int kTabStop = 8;

// At least one row and one column, so that columns_ - 1 and rows_ - 1 are valid indices everywhere
// below. The upper bound is what lets ReadRow use a fixed buffer for a row.
int ClampSide(int side) { return std::clamp(side, 1, kMaxScreenSide); }

// The DEC special graphics set, for the bytes 0x60 to 0x7E.
constexpr std::array<char16_t, 31> kLineDrawing = {
    0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1,
    0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA,
    0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C, 0x2524, 0x2534, 0x252C,
    0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7,
};

// A count or 1-based position as the cursor sequences read it: absent or 0 gives 1. The parser
// saturates values at 99999, so the cast and the sums made with a row or column stay well inside
// an int.
int Count(const ControlSequence& sequence, int index) {
  return static_cast<int>(sequence.Get(index, 1));
}

int HexDigit(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

// One colour component of 1 to 4 hex digits, as its top 8 bits, or -1.
int Component(std::string_view digits, bool scaled) {
  if (digits.empty() || digits.size() > 4) return -1;
  std::uint32_t value = 0;
  for (const char digit : digits) {
    const int nibble = HexDigit(digit);
    if (nibble < 0) return -1;
    value = value << 4 | static_cast<std::uint32_t>(nibble);
  }
  // The largest value this many digits can spell: 15 for one digit, 65535 for four.
  const std::uint32_t top = (1u << (4 * digits.size())) - 1;
  // rgb:r/g/b scales each component to its range; #rgb takes the digits
  // as the high bits, as X colour names are read.
  if (scaled) return static_cast<int>((value * 255 + top / 2) / top);
  // The digit "8" gives 0x80 here but 0x88 when scaled, as (8 * 255 + 7) / 15 is 136. Longer
  // spellings lose their low digits: "abc" becomes 0xab.
  return static_cast<int>(
      digits.size() == 1 ? value << 4 : value >> (4 * (digits.size() - 2)));
}

// A colour as a program spells it in OSC 4, 10 and 11: rgb:R/G/B with 1
// to 4 hex digits a component, or # with 3, 6, 9 or 12. Returns false for
// anything else (a query "?", a colour name).
bool ParseColor(std::string_view spelling, std::uint32_t& rgb) {
  int parts[3];
  if (spelling.substr(0, 4) == "rgb:") {
    spelling.remove_prefix(4);
    for (int k = 0; k < 3; ++k) {
      // The third component takes all that is left, so a further '/' reaches Component and fails
      // there as a bad digit.
      const std::size_t slash = k < 2 ? spelling.find('/') : spelling.size();
      if (slash == std::string_view::npos) return false;
      parts[k] = Component(spelling.substr(0, slash), true);
      if (parts[k] < 0) return false;
      spelling.remove_prefix(k < 2 ? slash + 1 : slash);
    }
  } else if (!spelling.empty() && spelling[0] == '#' &&
             (spelling.size() - 1) % 3 == 0 && spelling.size() > 1 &&
             spelling.size() <= 13) {
    // The tests above leave sizes 4, 7, 10 and 13, hence 1 to 4 digits a component.
    const std::size_t length = (spelling.size() - 1) / 3;
    for (int k = 0; k < 3; ++k) {
      parts[k] = Component(spelling.substr(1 + length * k, length), false);
      if (parts[k] < 0) return false;
    }
  } else {
    return false;
  }
  // Written last, so a spelling that fails leaves the caller's value as it was.
  rgb = static_cast<std::uint32_t>(parts[0] << 16 | parts[1] << 8 | parts[2]);
  return true;
}

// Splits `list` at ';', calling `take` with each field.
template <typename Take>
void EachField(std::string_view list, Take take) {
  // An empty list still gives one call, with an empty field, and so does a trailing ';'. The
  // callers must therefore accept empty fields.
  while (true) {
    const std::size_t end = list.find(';');
    take(list.substr(0, end));
    if (end == std::string_view::npos) return;
    list.remove_prefix(end + 1);
  }
}

// A palette index of up to three digits, or -1.
int PaletteIndex(std::string_view digits) {
  // Three digits at most keep the sum under 1000, so it cannot overflow; "007" is 7, and "256" is
  // refused by the range test at the end.
  if (digits.empty() || digits.size() > 3) return -1;
  int index = 0;
  for (const char digit : digits) {
    if (digit < '0' || digit > '9') return -1;
    index = index * 10 + (digit - '0');
  }
  return index < 256 ? index : -1;
}

}  // namespace

// The parser keeps a reference to this object as its handler. The sides must be set before
// FullReset, which sizes the rows, margins and tab stops from them.
Terminal::Terminal(int columns, int rows)
    : parser_(*this), columns_(ClampSide(columns)), rows_(ClampSide(rows)) {
  FullReset();
}

// Rebuilds both screens at the present size and puts modes, margins, tab stops and colours back to
// their starting values. The parser is left alone, since ESC c arrives here from inside its Feed,
// and so are the interned clusters and the count of dropped code points.
void Terminal::FullReset() {
  for (Screen* screen : {&main_, &alternate_}) {
    screen->rows.assign(static_cast<std::size_t>(rows_), Row{});
    for (Row& row : screen->rows) {
      row.cells.assign(static_cast<std::size_t>(columns_), Cell{});
      row.version = ++versions_;
    }
    screen->saved = SavedCursor{};
  }
  active_ = &main_;
  row_ = 0;
  column_ = 0;
  pending_wrap_ = false;
  style_ = text::CellStyle{};
  top_ = 0;
  bottom_ = rows_ - 1;
  ResetTabs();
  auto_wrap_ = true;
  origin_mode_ = false;
  insert_mode_ = false;
  new_line_mode_ = false;
  cursor_visible_ = true;
  cursor_shape_ = text::CursorShape::kBlock;
  cursor_blinking_ = false;
  synchronized_update_ = false;
  graphics_[0] = graphics_[1] = false;
  shift_ = 0;
  cluster_.open = false;
  last_printed_ = 0;
  // Colours set by OSC 4 are dropped in favour of those given through SetPaletteColor.
  palette_ = own_palette_;
  default_foreground_ = text::kDefaultColor;
  default_background_ = text::kDefaultColor;
}

// Resets modes, margins, style, character sets and the active screen's saved cursor, but leaves
// the cells, the cursor's position, the tab stops and the palette as they are.
void Terminal::SoftReset() {
  cursor_visible_ = true;
  insert_mode_ = false;
  origin_mode_ = false;
  auto_wrap_ = true;
  top_ = 0;
  bottom_ = rows_ - 1;
  style_ = text::CellStyle{};
  graphics_[0] = graphics_[1] = false;
  shift_ = 0;
  active_->saved = SavedCursor{};
}

void Terminal::ResetTabs() {
  tab_stops_.assign(static_cast<std::size_t>(columns_), false);
  // Stops fall at 8, 16, 24 and so on. Column 0 has none; BackTab reaches it because its loop ends
  // there anyway.
  for (int column = kTabStop; column < columns_; column += kTabStop) {
    tab_stops_[static_cast<std::size_t>(column)] = true;
  }
}

void Terminal::Feed(std::string_view bytes) { parser_.Feed(bytes); }

void Terminal::ClearAndHome() {
  // Erased as ESC [2J erases, with the background in force.
  const Cell blank = Blank();
  const bool plain = blank.style == text::CellStyle{};
  for (Row& line : active_->rows) {
    // A row left blank by the last plain clear, and not written since, is
    // still blank: a tall screen of few rows in use is cleared at their
    // cost.
    if (plain && !line.written) continue;
    // Done directly and not through MutableRow, which would set `written` and defeat the shortcut
    // above. A clear with a coloured background does count as written, so that a later plain clear
    // paints over it.
    std::fill(line.cells.begin(), line.cells.end(), blank);
    line.continuation = false;
    line.touched = true;
    line.written = !plain;
    line.version = ++versions_;
  }
  row_ = 0;
  column_ = 0;
  pending_wrap_ = false;
  cluster_.open = false;
}

// Sets the colour in both palettes: the one in force, and the terminal's own, to which OSC 104 and
// a full reset return. An index out of range is ignored.
void Terminal::SetPaletteColor(int index, std::uint32_t rgb) {
  if (index < 0 || index >= static_cast<int>(palette_.size())) return;
  own_palette_[static_cast<std::size_t>(index)] = rgb & 0xFFFFFF;
  palette_[static_cast<std::size_t>(index)] = rgb & 0xFFFFFF;
}

void Terminal::SetOwnPalette(const text::Palette& palette) {
  for (std::size_t index = 0; index < palette.size(); ++index) {
    SetPaletteColor(static_cast<int>(index), palette[index]);
  }
}

// While a wrap is pending, the column given is still the last one, since column_ stays below
// columns_.
text::FrameCursor Terminal::cursor() const {
  text::FrameCursor cursor;
  cursor.column = column_;
  cursor.row = row_;
  cursor.visible = cursor_visible_;
  cursor.shape = cursor_shape_;
  cursor.blinking = cursor_blinking_;
  return cursor;
}

Terminal::Counts Terminal::counts() const {
  return {parser_.invalid_sequences(), dropped_code_points_};
}

void Terminal::ClearTouched() {
  for (Row& row : active_->rows) row.touched = false;
}

// The way to a row for any method about to change its cells. One counter numbers the rows of both
// screens, so each change gives the row a version that no row has had before. ClearAndHome,
// FullReset and Resize do this marking themselves.
Terminal::Row& Terminal::MutableRow(int row) {
  Row& line = active_->rows[static_cast<std::size_t>(row)];
  line.touched = true;
  line.written = true;
  line.version = ++versions_;
  return line;
}

Terminal::Cell Terminal::Blank() const {
  // Erased cells take the background in force and nothing else, as xterm
  // erases.
  Cell cell;
  cell.style.background = style_.background;
  return cell;
}

// Cluster numbers start at 1, as 0 marks a cell holding a lone code point. The view returned
// points either into the cluster table or into `single`, so the caller's buffer must outlive it
// and must not be reused while the view is needed.
std::string_view Terminal::CellText(const Cell& cell, char* single) const {
  if (cell.cluster != 0) return clusters_[cell.cluster - 1];
  return std::string_view(single, text::EncodeUtf8(cell.code_point, single));
}

// Gives each distinct text one number, found again through cluster_index_. No entry is removed
// here, so numbers held by cells of either screen stay valid. Building a cluster of three code
// points interns two texts: the first two code points, then all three.
std::uint32_t Terminal::InternCluster(const std::string& text) {
  const auto found = cluster_index_.find(text);
  if (found != cluster_index_.end()) return found->second;
  clusters_.push_back(text);
  const auto index = static_cast<std::uint32_t>(clusters_.size());
  cluster_index_.emplace(text, index);
  return index;
}

void Terminal::ReadRow(int row, text::TextRow& out) const {
  text::RowBuilder builder(out);
  const Row& line = active_->rows[static_cast<std::size_t>(row)];
  char single[text::kMaxUtf8Bytes];
  // Printable ASCII cells of one style go to the builder as one run, as
  // most of a terminal's cells are.
  char ascii[kMaxScreenSide];
  std::size_t ascii_size = 0;
  text::CellStyle ascii_style;
  int ascii_column = 0;
  const auto put_ascii = [&] {
    if (ascii_size == 0) return;
    builder.PutAsciiCells(0, ascii_column, std::string_view(ascii, ascii_size),
                          ascii_style);
    ascii_size = 0;
  };
  int column = 0;
  for (const Cell& cell : line.cells) {
    // The right half of a wide character; its column was counted with the left half.
    if (cell.width == 0) continue;
    const bool concealed = (cell.style.flags & text::kConceal) != 0;
    if (cell.cluster == 0 && cell.width == 1 &&
        (concealed || (cell.code_point >= 0x20 && cell.code_point < 0x7F))) {
      // Concealed: a blank, in its colours.
      text::CellStyle style = cell.style;
      style.flags &= static_cast<std::uint8_t>(~text::kConceal);
      // The style is compared after the conceal flag is cleared, so hidden cells run on with
      // visible neighbours of the same look.
      if (ascii_size == 0 || !(style == ascii_style)) {
        put_ascii();
        ascii_style = style;
        ascii_column = column;
      }
      ascii[ascii_size++] =
          concealed ? ' ' : static_cast<char>(cell.code_point);
    } else if (concealed) {
      // The pending run lies to the left of this cell, so it must go to the builder first to keep
      // the columns in order.
      put_ascii();
      text::CellStyle shown = cell.style;
      shown.flags &= static_cast<std::uint8_t>(~text::kConceal);
      // A hidden wide character or cluster becomes one blank for each column it covers, so the
      // columns after it do not shift.
      for (int k = 0; k < cell.width; ++k) {
        builder.PutCell(0, column + k, " ", 1, shown);
      }
    } else {
      put_ascii();
      builder.PutCell(0, column, CellText(cell, single), cell.width,
                      cell.style);
    }
    column += cell.width;
  }
  put_ascii();
  builder.Finish();
}

// Printing.

void Terminal::PrintAscii(std::string_view run) {
  // The fast path for plain text. It must leave the cells, the cursor, the open cluster and
  // last_printed_ as Print would for the same bytes.
  if (run.empty()) return;
  // Line drawing changes the code points and insert mode shifts the row for each character, so
  // both take the slow path.
  if (graphics_[shift_] || insert_mode_) {
    for (const char byte : run) Print(static_cast<unsigned char>(byte));
    return;
  }
  // The first byte may join an open cluster; between two ASCII characters
  // a cluster always ends, so the rest are cells of one column each,
  // written a row's stretch at a time.
  std::size_t at = 0;
  if (cluster_.open) Print(static_cast<unsigned char>(run[at++]));
  // For a run of one byte that Print has just taken, the loop below does not run, and these name
  // the cell where the cluster stands.
  int last_row = cluster_.row;
  int last_column = cluster_.column;
  while (at < run.size()) {
    if (pending_wrap_) WrapLine();
    pending_wrap_ = false;
    const std::size_t room = static_cast<std::size_t>(columns_ - column_);
    const std::size_t count = std::min(room, run.size() - at);
    // Without auto-wrap the last column takes every byte past the edge,
    // and keeps the last.
    const bool overflows = !auto_wrap_ && run.size() - at > room;
    // Only the two ends of the stretch can cut a wide character; those wholly inside it are
    // overwritten with both halves.
    SplitWideAt(row_, column_, column_ + static_cast<int>(count));
    Row& line = MutableRow(row_);
    Cell* cell = line.cells.data() + column_;
    for (std::size_t k = 0; k < count; ++k, ++cell) {
      const bool last_byte = overflows && k + 1 == count;
      // With 80 columns, the cursor at 78 and auto-wrap off, a run "abcde" writes 'a' at 78 and
      // 'e' at 79. With auto-wrap on, "ab" goes there and "cde" opens the next row on the second
      // pass of the loop.
      cell->code_point =
          static_cast<unsigned char>(last_byte ? run.back() : run[at + k]);
      cell->cluster = 0;
      cell->style = style_;
      cell->width = 1;
    }
    at = overflows ? run.size() : at + count;
    last_row = row_;
    last_column = column_ + static_cast<int>(count) - 1;
    column_ += static_cast<int>(count);
    if (column_ >= columns_) {
      column_ = columns_ - 1;
      pending_wrap_ = auto_wrap_;
    }
  }
  // Only the last character can still be joined, by a combining mark that comes after the run.
  const char32_t last = static_cast<unsigned char>(run.back());
  OpenClusterAt(last_row, last_column, last);
  last_printed_ = last;
}

// Records where a new cluster stands, so that Join can find its cell later whatever the cursor has
// done. The row and column are positions on the screen, so a scroll has to close the cluster.
void Terminal::OpenClusterAt(int row, int column, char32_t code_point) {
  cluster_.open = true;
  cluster_.row = row;
  cluster_.column = column;
  cluster_.previous = code_point;
  cluster_.break_state = 0;
  cluster_.code_points = 1;
  cluster_.width = text::ClusterWidth();
  cluster_.width.Add(code_point);
}

// Either joins the code point to the open cluster or starts a new cell with it. The break test
// looks at the code point after line drawing has been applied.
void Terminal::Print(char32_t code_point) {
  if (code_point >= 0x5F && code_point < 0x7F && graphics_[shift_]) {
    if (code_point == 0x5F) {
      code_point = 0xA0;
    } else {
      // For example 'q' (0x71) takes entry 17, U+2500, the horizontal line.
      code_point = kLineDrawing[code_point - 0x60];
    }
  }
  if (cluster_.open && !text::GraphemeBreak(cluster_.previous, code_point,
                                            cluster_.break_state)) {
    Join(code_point);
    return;
  }
  text::ClusterWidth width;
  width.Add(code_point);
  PutNew(code_point, width.columns());
  // Joined code points return before this line, so CSI b repeats the base character without its
  // marks.
  last_printed_ = code_point;
}

// Filling the last column does not wrap at once: the cursor stays there with pending_wrap_ set,
// and the wrap happens here when another character comes. A line of exactly the screen's width is
// thus not followed by an empty row.
void Terminal::PutNew(char32_t code_point, int width) {
  if (pending_wrap_ && auto_wrap_) WrapLine();
  pending_wrap_ = false;
  if (width == 2 && column_ == columns_ - 1) {
    if (!auto_wrap_) {
      // Nowhere to put it.
      cluster_.open = false;
      return;
    }
    // A wide character does not fit in the last column: the row wraps
    // before it, as xterm does, and the column stays as it was.
    WrapLine();
  }
  // On a screen one column wide, a wide character is stored as a narrow cell, so there is no right
  // half to write past the row's end.
  if (width > columns_) width = columns_;
  // Taken after any wrap, because a scroll in WrapLine rotates the rows and would leave an earlier
  // reference on another line.
  Row& line = MutableRow(row_);
  if (insert_mode_) {
    // The cursor may stand on the right half of a wide character; inserting there would push its
    // two halves apart.
    SplitWideAt(row_, column_, column_);
    auto at = line.cells.begin() + column_;
    line.cells.insert(at, static_cast<std::size_t>(width), Blank());
    line.cells.resize(static_cast<std::size_t>(columns_));
    // The shift can push a right half over the edge and leave its left half alone in the last
    // column.
    if (line.cells.back().width == 2) line.cells.back() = Blank();
  }
  SplitWideAt(row_, column_, column_ + width);
  Cell& cell = line.cells[static_cast<std::size_t>(column_)];
  cell.code_point = code_point;
  cell.cluster = 0;
  cell.style = style_;
  cell.width = static_cast<std::uint8_t>(width);
  // A wide character is a cell of width 2 followed by a cell of width 0. The readers of a row rely
  // on that pair staying together.
  if (width == 2) {
    Cell& right = line.cells[static_cast<std::size_t>(column_ + 1)];
    right = Cell{};
    right.style = style_;
    right.width = 0;
  }
  OpenClusterAt(row_, column_, code_point);
  column_ += width;
  if (column_ >= columns_) {
    column_ = columns_ - 1;
    pending_wrap_ = auto_wrap_;
  }
}

// Adds a code point to the cell of the open cluster, which need not be next to the cursor. Past
// kMaxCellCodePoints the code point is counted and dropped, but it still takes part in the next
// break test and in the cluster's width.
void Terminal::Join(char32_t code_point) {
  cluster_.previous = code_point;
  const int before = cluster_.width.columns();
  cluster_.width.Add(code_point);
  Row& line = MutableRow(cluster_.row);
  Cell& cell = line.cells[static_cast<std::size_t>(cluster_.column)];
  if (cluster_.code_points >= text::kMaxCellCodePoints) {
    ++dropped_code_points_;
  } else {
    char single[text::kMaxUtf8Bytes];
    // Copied out of the view, as the text is about to grow and InternCluster adds to the table the
    // view may point into.
    std::string text(CellText(cell, single));
    text::AppendUtf8(text, code_point);
    cell.cluster = InternCluster(text);
    ++cluster_.code_points;
  }
  if (before == 1 && cluster_.width.columns() == 2) Widen();
}

void Terminal::Widen() {
  // The cluster became wide (an emoji selector, a flag's second half):
  // its cell takes the column after it, or moves to the next row when it
  // stood in the last one.
  const int row = cluster_.row;
  const int column = cluster_.column;
  if (column + 1 < columns_) {
    SplitWideAt(row, column + 1, column + 2);
    Row& line = MutableRow(row);
    Cell& cell = line.cells[static_cast<std::size_t>(column)];
    cell.width = 2;
    Cell& right = line.cells[static_cast<std::size_t>(column + 1)];
    right = Cell{};
    right.style = cell.style;
    right.width = 0;
    // The cursor follows only when it stood just after the cluster. With 80 columns, a cluster at
    // 78 and the cursor at 79, column_ becomes 80 and is brought back to 79 with a wrap pending.
    if (row_ == row && column_ == column + 1 && !pending_wrap_) {
      column_ = column + 2;
      if (column_ >= columns_) {
        column_ = columns_ - 1;
        pending_wrap_ = auto_wrap_;
      }
    }
    return;
  }
  // Without auto-wrap, or with a single column, there is no place for a second half, and the cell
  // stays narrow.
  if (!auto_wrap_ || columns_ < 2) return;
  Row& line = MutableRow(row);
  const Cell moved = line.cells[static_cast<std::size_t>(column)];
  line.cells[static_cast<std::size_t>(column)] = Blank();
  // WrapLine may scroll, which closes the cluster and moves the rows. The cell and the cluster are
  // copied first and put back at the start of the new row.
  const OpenCluster open = cluster_;
  pending_wrap_ = false;
  WrapLine();
  Row& next = MutableRow(row_);
  SplitWideAt(row_, 0, 2);
  next.cells[0] = moved;
  next.cells[0].width = 2;
  next.cells[1] = Cell{};
  next.cells[1].style = moved.style;
  next.cells[1].width = 0;
  cluster_ = open;
  cluster_.row = row_;
  cluster_.column = 0;
  column_ = 2;
  if (column_ >= columns_) {
    column_ = columns_ - 1;
    // Auto-wrap is known to be on here. This is reached on a screen two columns wide, which the
    // moved character fills.
    pending_wrap_ = true;
  }
}

// Marks the new row as a continuation of the one before, which is how Rewrap knows the rows to
// join again. The mark is set after LineFeed, since only then is row_ the row the text goes on in.
void Terminal::WrapLine() {
  CarriageReturn();
  LineFeed();
  MutableRow(row_).continuation = true;
}

// Clears what would be left of wide characters cut by a change to the columns from `first` up to,
// not including, `last`. With a wide character at 4 and 5, a change starting at 5 blanks both
// cells, and one ending before 5 blanks cell 5, whose left half is about to go. Call it before the
// cells are changed.
void Terminal::SplitWideAt(int row, int first, int last) {
  std::vector<Cell>& cells = MutableRow(row).cells;
  if (first > 0 && first < columns_ &&
      cells[static_cast<std::size_t>(first)].width == 0) {
    cells[static_cast<std::size_t>(first - 1)] = Blank();
    cells[static_cast<std::size_t>(first)] = Blank();
  }
  if (last > 0 && last < columns_ &&
      cells[static_cast<std::size_t>(last)].width == 0) {
    cells[static_cast<std::size_t>(last)] = Blank();
  }
}

// Erasing and scrolling.

void Terminal::EraseCells(int row, int first, int last) {
  // The range is clamped, so callers may pass column_ + n as it comes. An empty range leaves the
  // row unmarked.
  first = std::clamp(first, 0, columns_);
  last = std::clamp(last, first, columns_);
  if (first == last) return;
  Row& line = MutableRow(row);
  SplitWideAt(row, first, last);
  std::fill(line.cells.begin() + first, line.cells.begin() + last, Blank());
  // A row erased whole no longer carries on the line above, so Rewrap must not join the two.
  if (first == 0 && last == columns_) line.continuation = false;
}

void Terminal::EraseRows(int first, int last) {
  for (int row = first; row < last; ++row) EraseCells(row, 0, columns_);
}

// Moves the rows from `top` to `bottom`, both included, up by `count`, or down when it is
// negative, and blanks those freed. In rows 0 to 4 with a count of 2, rows 2, 3 and 4 become 0, 1
// and 2, and rows 3 and 4 are erased. Rotating moves whole rows without copying their cells.
void Terminal::ScrollRegion(int top, int bottom, int count) {
  const int height = bottom - top + 1;
  if (height <= 0 || count == 0) return;
  count = std::clamp(count, -height, height);
  auto begin = active_->rows.begin() + top;
  auto end = active_->rows.begin() + bottom + 1;
  if (count > 0) {
    std::rotate(begin, begin + count, end);
    for (int row = bottom - count + 1; row <= bottom; ++row) {
      EraseCells(row, 0, columns_);
    }
  } else {
    std::rotate(begin, end + count, end);
    for (int row = top; row < top - count; ++row) EraseCells(row, 0, columns_);
  }
  // The rows moved keep their cells, and so their versions.
  for (int row = top; row <= bottom; ++row) {
    active_->rows[static_cast<std::size_t>(row)].touched = true;
  }
  // The cluster is remembered by screen row, which now holds other text.
  cluster_.open = false;
}

// Scrolls only from the bottom margin itself. Below the margins the cursor moves down to the last
// row and then stays, with no scroll.
void Terminal::LineFeed() {
  pending_wrap_ = false;
  if (row_ == bottom_) {
    ScrollRegion(top_, bottom_, 1);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void Terminal::ReverseIndex() {
  pending_wrap_ = false;
  if (row_ == top_) {
    ScrollRegion(top_, bottom_, -1);
  } else if (row_ > 0) {
    --row_;
  }
}

void Terminal::CarriageReturn() {
  column_ = 0;
  pending_wrap_ = false;
}

void Terminal::MoveTo(int row, int column) {
  row_ = std::clamp(row, 0, rows_ - 1);
  column_ = std::clamp(column, 0, columns_ - 1);
  pending_wrap_ = false;
}

// In origin mode rows count from the top margin and cannot leave the margins: with margins at rows
// 5 to 9, row 7 is clamped to 9.
void Terminal::MoveToOrigin(int row, int column) {
  if (origin_mode_) {
    row_ = std::clamp(row + top_, top_, bottom_);
    column_ = std::clamp(column, 0, columns_ - 1);
    pending_wrap_ = false;
  } else {
    MoveTo(row, column);
  }
}

// Takes at least one step for each count, so a cursor already on a stop goes on to the next. With
// no stop ahead it halts in the last column, and it does not wrap.
void Terminal::Tab(int count) {
  pending_wrap_ = false;
  while (count-- > 0 && column_ < columns_ - 1) {
    ++column_;
    while (column_ < columns_ - 1 &&
           !tab_stops_[static_cast<std::size_t>(column_)]) {
      ++column_;
    }
  }
}

void Terminal::BackTab(int count) {
  pending_wrap_ = false;
  while (count-- > 0 && column_ > 0) {
    --column_;
    while (column_ > 0 && !tab_stops_[static_cast<std::size_t>(column_)]) {
      --column_;
    }
  }
}

void Terminal::InsertCells(int count) {
  pending_wrap_ = false;
  // column_ is below columns_, so there is at least one cell to insert, and at most the rest of
  // the row is blanked.
  count = std::min(count, columns_ - column_);
  Row& line = MutableRow(row_);
  SplitWideAt(row_, column_, column_);
  auto at = line.cells.begin() + column_;
  line.cells.insert(at, static_cast<std::size_t>(count), Blank());
  line.cells.resize(static_cast<std::size_t>(columns_));
  // As in PutNew, a wide character may have lost its right half over the edge.
  if (line.cells.back().width == 2) line.cells.back() = Blank();
}

void Terminal::DeleteCells(int count) {
  pending_wrap_ = false;
  count = std::min(count, columns_ - column_);
  Row& line = MutableRow(row_);
  // Both ends matter: the cursor may be on a right half, and the first cell kept after the gap may
  // be one too.
  SplitWideAt(row_, column_, column_ + count);
  auto at = line.cells.begin() + column_;
  line.cells.erase(at, at + count);
  line.cells.resize(static_cast<std::size_t>(columns_), Blank());
}

// The region is narrowed to start at the cursor, so the rows above it stay. Outside the margins
// the request is ignored, and the cursor does not move.
void Terminal::InsertLines(int count) {
  if (row_ < top_ || row_ > bottom_) return;
  ScrollRegion(row_, bottom_, -count);
  CarriageReturn();
}

void Terminal::DeleteLines(int count) {
  if (row_ < top_ || row_ > bottom_) return;
  ScrollRegion(row_, bottom_, count);
  CarriageReturn();
}

// The cursor saved and restored, and the screens.

void Terminal::SaveCursor() {
  // Each screen has its own saved cursor, so a save made on the alternate screen does not replace
  // that of the main one. The style, origin mode and character sets are kept along with the
  // position.
  SavedCursor& saved = active_->saved;
  saved.row = row_;
  saved.column = column_;
  saved.pending_wrap = pending_wrap_;
  saved.style = style_;
  saved.origin_mode = origin_mode_;
  saved.graphics[0] = graphics_[0];
  saved.graphics[1] = graphics_[1];
  saved.shift = shift_;
}

// Clamps the position, as the screen may have shrunk since the save.
void Terminal::RestoreCursor() {
  const SavedCursor& saved = active_->saved;
  row_ = std::min(saved.row, rows_ - 1);
  column_ = std::min(saved.column, columns_ - 1);
  pending_wrap_ = saved.pending_wrap;
  style_ = saved.style;
  origin_mode_ = saved.origin_mode;
  graphics_[0] = saved.graphics[0];
  graphics_[1] = saved.graphics[1];
  shift_ = saved.shift;
}

void Terminal::EnterAlternate(bool save_cursor) {
  // Saved before active_ changes, so that the cursor lands in the main screen's slot, where
  // LeaveAlternate looks for it after switching back. When already on the alternate screen, its
  // own slot is written and its cells are kept.
  if (save_cursor) SaveCursor();
  if (active_ == &alternate_) return;
  // The alternate screen is blank each time it is entered; the cursor
  // stays where it was.
  active_ = &alternate_;
  EraseRows(0, rows_);
  for (Row& row : active_->rows) row.touched = true;
}

// Switches back first and then restores, since RestoreCursor reads the slot of the active screen.
// The main rows kept their cells, but are marked touched because the whole view has changed.
void Terminal::LeaveAlternate(bool restore_cursor) {
  if (active_ == &alternate_) {
    active_ = &main_;
    for (Row& row : active_->rows) row.touched = true;
  }
  if (restore_cursor) RestoreCursor();
}

void Terminal::FillScreenWith(char32_t code_point) {
  for (int row = 0; row < rows_; ++row) {
    Row& line = MutableRow(row);
    for (Cell& cell : line.cells) {
      cell = Cell{};
      cell.code_point = code_point;
    }
  }
}

void Terminal::Resize(int columns, int rows) {
  columns = ClampSide(columns);
  rows = ClampSide(rows);
  cluster_.open = false;
  // Rewrap works from row_ and column_, which belong to the active screen. While the alternate
  // screen is shown, the main one is just cut or padded below.
  if (columns != columns_ && active_ == &main_) Rewrap(columns);
  for (Screen* screen : {&main_, &alternate_}) {
    int cursor_row = row_;
    std::vector<Row>& lines = screen->rows;
    // From 24 rows to 10 with the cursor on row 15, the eight rows below it go first, then six
    // from the top, and the cursor ends on row 9.
    while (static_cast<int>(lines.size()) > rows) {
      // Rows below the cursor go first, whatever they hold; then rows leave
      // from the top, so that the cursor stays on its row's text (as
      // xterm and xterm.js drop rows).
      if (static_cast<int>(lines.size()) - 1 > cursor_row) {
        lines.pop_back();
      } else {
        lines.erase(lines.begin());
        if (cursor_row > 0) --cursor_row;
        if (screen->saved.row > 0) --screen->saved.row;
      }
    }
    if (screen == active_) row_ = cursor_row;
    lines.resize(static_cast<std::size_t>(rows));
    for (Row& line : lines) {
      line.cells.resize(static_cast<std::size_t>(columns));
      // The cut may have fallen between the halves of a wide character.
      if (line.cells.back().width == 2) line.cells.back() = Cell{};
      line.touched = true;
    }
    for (Row& line : lines) line.version = ++versions_;
  }
  columns_ = columns;
  rows_ = rows;
  row_ = std::min(row_, rows_ - 1);
  if (column_ >= columns_) {
    column_ = columns_ - 1;
  }
  // Margins set for the old height may not fit the new one, so the region is the whole screen
  // again.
  top_ = 0;
  bottom_ = rows_ - 1;
  const std::size_t old_columns = tab_stops_.size();
  tab_stops_.resize(static_cast<std::size_t>(columns_), false);
  // Stops in the columns that remain are kept as the program set them, and columns gained get the
  // regular ones: from 80 to 100 columns adds 80, 88 and 96.
  for (std::size_t column = old_columns; column < tab_stops_.size(); ++column) {
    tab_stops_[column] = column % kTabStop == 0;
  }
}

void Terminal::Rewrap(int columns) {
  // The lines, each the cells of its rows end to end, trailing blanks left
  // out. The cursor's line is not rewrapped but cut or padded row by row:
  // the program that owns it (a shell at its prompt) redraws it for the
  // new width, as xterm.js expects.
  std::vector<std::vector<Cell>> lines;
  std::vector<int> first_rows;
  std::size_t cursor_line = 0;
  for (int r = 0; r < rows_; ++r) {
    Row& row = main_.rows[static_cast<std::size_t>(r)];
    // Row 0 starts a line even when marked as a continuation, since the row it continued is no
    // longer on the screen.
    if (r == 0 || !row.continuation) {
      lines.emplace_back();
      first_rows.push_back(r);
    }
    if (r == row_) cursor_line = lines.size() - 1;
    std::vector<Cell>& line = lines.back();
    line.insert(line.end(), row.cells.begin(), row.cells.end());
  }
  for (std::vector<Cell>& line : lines) {
    while (!line.empty()) {
      const Cell& cell = line.back();
      // The width test also stops the trim at the right half of a wide character, which the
      // copying below counts on finding. Spaces with a style of their own are kept, as they can be
      // seen.
      if (cell.code_point != U' ' || cell.cluster != 0 || cell.width != 1 ||
          !cell.style.IsDefault()) {
        break;
      }
      line.pop_back();
    }
  }
  std::vector<Row> laid;
  int new_row = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (k == cursor_line) {
      // The line ends where the next one starts. Its rows are moved with their continuation marks,
      // which the copies in `lines` allow.
      const int end = k + 1 < lines.size() ? first_rows[k + 1] : rows_;
      for (int r = first_rows[k]; r < end; ++r) {
        if (r == row_) new_row = static_cast<int>(laid.size());
        laid.push_back(std::move(main_.rows[static_cast<std::size_t>(r)]));
        std::vector<Cell>& cells = laid.back().cells;
        cells.resize(static_cast<std::size_t>(columns));
        if (cells.back().width == 2) cells.back() = Cell{};
      }
      continue;
    }
    // A wide cell that does not fit at the end of a row goes to the next.
    const std::vector<Cell>& line = lines[k];
    laid.emplace_back();
    for (std::size_t at = 0; at < line.size(); ++at) {
      if (line[at].width == 0) continue;
      const int width = line[at].width;
      // A line of 100 cells going from 80 to 40 columns gives rows of 40, 40 and 20 cells, the
      // last two marked as continuations, so that a later widening can join them again.
      if (static_cast<int>(laid.back().cells.size()) + width > columns) {
        laid.back().cells.resize(static_cast<std::size_t>(columns));
        laid.emplace_back();
        laid.back().continuation = true;
      }
      laid.back().cells.push_back(line[at]);
      if (width == 2) laid.back().cells.push_back(line[at + 1]);
    }
  }
  for (Row& row : laid) {
    row.cells.resize(static_cast<std::size_t>(columns));
    row.touched = true;
  }
  // Rows that do not fit: blank ones below the cursor go first, then rows
  // leave from the top, as they would into a terminal's history. Too few
  // rows are made up with blank ones below.
  auto blank = [](const Row& row) {
    return std::all_of(row.cells.begin(), row.cells.end(), [](const Cell& c) {
      return c.code_point == U' ' && c.cluster == 0 && c.style.IsDefault();
    });
  };
  while (static_cast<int>(laid.size()) > rows_ &&
         static_cast<int>(laid.size()) - 1 > new_row && blank(laid.back())) {
    laid.pop_back();
  }
  const int surplus = static_cast<int>(laid.size()) - rows_;
  if (surplus > 0) {
    // Rows leave from the top only as far as the cursor's row, and the rest is cut from the
    // bottom. With 30 rows for 24 and the cursor on row 3, three go from the top and three from
    // below. The height here is still the old one; Resize applies the new one afterwards.
    const int from_top = std::min(surplus, new_row);
    laid.erase(laid.begin(), laid.begin() + from_top);
    new_row -= from_top;
    laid.resize(static_cast<std::size_t>(rows_));
  }
  while (static_cast<int>(laid.size()) < rows_) {
    laid.emplace_back();
    laid.back().cells.resize(static_cast<std::size_t>(columns));
  }
  laid.front().continuation = false;
  main_.rows = std::move(laid);
  row_ = new_row;
  // With a wrap pending, the cursor really belongs one column past the edge. From 80 to 100
  // columns it goes from 79 to 80, just after the text, and no longer needs the wrap.
  column_ = std::min(column_ + (pending_wrap_ ? 1 : 0), columns - 1);
  pending_wrap_ = false;
}

// Controls and sequences.

void Terminal::Execute(unsigned char control) {
  // Any control ends the cluster, even one with no other effect here, so a combining mark after it
  // starts a cell of its own.
  cluster_.open = false;
  switch (control) {
    case '\b':
      if (pending_wrap_) {
        pending_wrap_ = false;
      }
      if (column_ > 0) --column_;
      break;
    case '\t':
      Tab(1);
      break;
    case '\n':
    case '\v':
    case '\f':
      LineFeed();
      if (new_line_mode_) CarriageReturn();
      break;
    case '\r':
      CarriageReturn();
      break;
    case 0x0E:
      // Selects the second of the two character set slots for printing, and 0x0F goes back to the
      // first; ESC ( and ESC ) decide what each slot holds.
      shift_ = 1;
      break;
    case 0x0F:
      shift_ = 0;
      break;
    default:
      break;
  }
}

void Terminal::DispatchEscape(const EscapeSequence& sequence) {
  const char first = sequence.intermediates[0];
  if (first == '(' || first == ')') {
    // Only '0' selects line drawing; any other final byte puts the slot back to plain characters.
    graphics_[first == '(' ? 0 : 1] = sequence.final == '0';
    return;
  }
  if (first == '#') {
    if (sequence.final == '8') {
      top_ = 0;
      bottom_ = rows_ - 1;
      FillScreenWith(U'E');
      MoveTo(0, 0);
      cluster_.open = false;
    }
    return;
  }
  if (first != 0) return;
  cluster_.open = false;
  switch (sequence.final) {
    case '7':
      SaveCursor();
      break;
    case '8':
      RestoreCursor();
      break;
    case 'D':
      LineFeed();
      break;
    case 'E':
      LineFeed();
      CarriageReturn();
      break;
    case 'M':
      ReverseIndex();
      break;
    case 'H':
      // column_ stays below columns_, the size of tab_stops_, so the index is in range.
      tab_stops_[static_cast<std::size_t>(column_)] = true;
      break;
    case 'c':
      FullReset();
      break;
    default:
      break;
  }
}

void Terminal::DispatchControl(const ControlSequence& sequence) {
  const char prefix = sequence.prefix;
  const char intermediate = sequence.intermediates[0];
  const char final = sequence.final;
  if (final == 'm' && prefix == 0 && intermediate == 0) {
    // SGR leaves an open cluster open: a mark after it still joins.
    text::ApplySgr(sequence.raw, style_, palette_);
    return;
  }
  if (prefix == '?') {
    if (intermediate != 0) return;
    if (final == 'h' || final == 'l') {
      // One sequence may carry several modes, as in CSI ? 7 ; 25 h, and they are applied in order.
      for (int k = 0; k < sequence.count; ++k) {
        SetPrivateMode(sequence.values[static_cast<std::size_t>(k)],
                       final == 'h');
      }
    } else if (final == 'J' || final == 'K') {
      // The selective erases erase all here: no cell is protected.
      ControlSequence plain = sequence;
      plain.prefix = 0;
      // The copy has no prefix, so the call goes past this branch and does not recurse again.
      DispatchControl(plain);
    }
    return;
  }
  if (prefix != 0) return;
  if (intermediate == ' ') {
    if (final == 'q') {
      // Read with Value and not Get, since 0 has a meaning of its own.
      const std::uint32_t style = sequence.Value(0);
      if (style <= 6) {
        // 0 and 1 give a blinking block, 2 a steady one, 3 and 4 the underline, 5 and 6 the bar; a
        // larger number changes nothing.
        cursor_blinking_ = style == 0 || style % 2 == 1;
        cursor_shape_ = style <= 2   ? text::CursorShape::kBlock
                        : style <= 4 ? text::CursorShape::kUnderline
                                     : text::CursorShape::kBar;
      }
    }
    return;
  }
  if (intermediate == '!') {
    if (final == 'p') SoftReset();
    return;
  }
  if (intermediate != 0) return;
  cluster_.open = false;
  const int n = Count(sequence, 0);
  switch (final) {
    case '@':
      InsertCells(n);
      break;
    case 'A':
      pending_wrap_ = false;
      // The top margin stops a cursor at or below it, while one above it can go on to row 0. With
      // the margin at 5, moving up 10 from row 7 ends on row 5.
      row_ = std::max(row_ - n, row_ >= top_ ? top_ : 0);
      break;
    case 'B':
      pending_wrap_ = false;
      // The same rule turned round: from below the bottom margin the cursor can go down to the
      // last row.
      row_ = std::min(row_ + n, row_ <= bottom_ ? bottom_ : rows_ - 1);
      break;
    case 'C':
    case 'a':
      MoveTo(row_, column_ + n);
      break;
    case 'D':
      MoveTo(row_, column_ - n);
      break;
    case 'E':
      pending_wrap_ = false;
      row_ = std::min(row_ + n, row_ <= bottom_ ? bottom_ : rows_ - 1);
      column_ = 0;
      break;
    case 'F':
      pending_wrap_ = false;
      row_ = std::max(row_ - n, row_ >= top_ ? top_ : 0);
      column_ = 0;
      break;
    case 'G':
    case '`':
      MoveTo(row_, n - 1);
      break;
    case 'H':
    case 'f':
      MoveToOrigin(n - 1, Count(sequence, 1) - 1);
      break;
    case 'I':
      Tab(n);
      break;
    case 'J': {
      const std::uint32_t kind = sequence.Value(0);
      if (kind == 0) {
        // The cursor's own row is erased from the cursor on, then the rows below it whole. Kind 1
        // mirrors this and includes the cursor's cell, hence column_ + 1.
        EraseCells(row_, column_, columns_);
        EraseRows(row_ + 1, rows_);
      } else if (kind == 1) {
        EraseRows(0, row_);
        EraseCells(row_, 0, column_ + 1);
      } else if (kind == 2) {
        EraseRows(0, rows_);
      }
      break;
    }
    case 'K': {
      const std::uint32_t kind = sequence.Value(0);
      if (kind == 0) {
        EraseCells(row_, column_, columns_);
      } else if (kind == 1) {
        EraseCells(row_, 0, column_ + 1);
      } else if (kind == 2) {
        EraseCells(row_, 0, columns_);
      }
      break;
    }
    case 'L':
      InsertLines(n);
      break;
    case 'M':
      DeleteLines(n);
      break;
    case 'P':
      DeleteCells(n);
      break;
    case 'S':
      // With more than one parameter this final byte is not taken as a scroll, here and in 'T'
      // below.
      if (sequence.count <= 1) ScrollRegion(top_, bottom_, n);
      break;
    case 'T':
      if (sequence.count <= 1) ScrollRegion(top_, bottom_, -n);
      break;
    case 'X':
      EraseCells(row_, column_, column_ + n);
      break;
    case 'Z':
      BackTab(n);
      break;
    case 'b':
      if (last_printed_ != 0) {
        const char32_t repeated = last_printed_;
        // One screenful at most, so a huge count cannot hold up the stream: 80 by 24 gives 1920.
        const int times = std::min(n, columns_ * rows_);
        for (int k = 0; k < times; ++k) {
          // Closed before each copy, as some code points, such as the halves of a flag, would
          // otherwise join the copy before.
          cluster_.open = false;
          Print(repeated);
        }
        cluster_.open = false;
      }
      break;
    case 'd':
      MoveToOrigin(n - 1, column_);
      break;
    case 'e':
      // MoveToOrigin adds the top margin in origin mode, so it is taken off first. With the margin
      // at 5, the cursor on 7 and a count of 2, the argument is 4 and the row becomes 9.
      MoveToOrigin(row_ - (origin_mode_ ? top_ : 0) + n, column_);
      break;
    case 'g': {
      const std::uint32_t kind = sequence.Value(0);
      if (kind == 0) {
        tab_stops_[static_cast<std::size_t>(column_)] = false;
      } else if (kind == 3) {
        std::fill(tab_stops_.begin(), tab_stops_.end(), false);
      }
      break;
    }
    case 'h':
    case 'l':
      SetMode(sequence, final == 'h');
      break;
    case 'r': {
      // On 24 rows, CSI 5 ; 20 r gives margins 4 and 19, and a missing second parameter means the
      // last row. A region needs two rows or more; anything else leaves the margins and the cursor
      // alone, which also covers a top beyond the screen.
      const int top = Count(sequence, 0) - 1;
      const int bottom =
          std::min(static_cast<int>(sequence.Get(1, rows_)), rows_) - 1;
      if (top < bottom) {
        top_ = top;
        bottom_ = bottom;
        MoveToOrigin(0, 0);
      }
      break;
    }
    case 's':
      // Only the bare form saves the cursor; CSI s with parameters is ignored.
      if (sequence.count == 0) SaveCursor();
      break;
    case 'u':
      if (sequence.count == 0) RestoreCursor();
      break;
    default:
      break;
  }
}

// Insert mode (4) and new line mode (20) are the ones kept; other numbers pass without effect.
void Terminal::SetMode(const ControlSequence& sequence, bool on) {
  for (int k = 0; k < sequence.count; ++k) {
    const std::uint32_t mode = sequence.values[static_cast<std::size_t>(k)];
    if (mode == 4) insert_mode_ = on;
    if (mode == 20) new_line_mode_ = on;
  }
}

void Terminal::SetPrivateMode(std::uint32_t mode, bool on) {
  switch (mode) {
    case 6:
      origin_mode_ = on;
      // Changing the mode homes the cursor, to the top margin when it goes on and to row 0 when it
      // goes off.
      MoveToOrigin(0, 0);
      break;
    case 7:
      auto_wrap_ = on;
      // A wrap left pending would otherwise still be carried out by the next character.
      if (!on) pending_wrap_ = false;
      break;
    case 25:
      cursor_visible_ = on;
      break;
    case 47:
    case 1047:
      if (on) {
        EnterAlternate(false);
      } else {
        LeaveAlternate(false);
      }
      break;
    case 1048:
      if (on) {
        SaveCursor();
      } else {
        RestoreCursor();
      }
      break;
    case 1049:
      if (on) {
        // Unlike 47 and 1047, this mode saves the cursor on the way in and restores it on the way
        // out.
        EnterAlternate(true);
      } else {
        LeaveAlternate(true);
      }
      break;
    case 2026:
      synchronized_update_ = on;
      break;
    default:
      break;
  }
}

void Terminal::DispatchOsc(std::string_view body) {
  // Colours are the only strings with an effect here; titles, hyperlinks,
  // the clipboard and the rest change no cell.
  const std::size_t semicolon = body.find(';');
  // With no semicolon, the command is the whole body and `rest` is empty, which is how a bare 104
  // resets the whole palette.
  const std::string_view command = body.substr(0, semicolon);
  const std::string_view rest = semicolon == std::string_view::npos
                                    ? std::string_view()
                                    : body.substr(semicolon + 1);
  if (command == "4") {
    SetPaletteColors(rest);
  } else if (command == "104") {
    ResetPaletteColors(rest);
  } else if (command == "10" || command == "11") {
    // OSC 10 may go on with 11's colour: each field the next colour.
    std::uint32_t* target =
        command == "10" ? &default_foreground_ : &default_background_;
    EachField(rest, [&](std::string_view spelling) {
      std::uint32_t rgb;
      // A field that is not a colour, such as the query "?", leaves its target as it was but still
      // moves on to the next. After the background there is no target, and further fields are
      // ignored.
      if (target != nullptr && ParseColor(spelling, rgb)) *target = rgb;
      target = target == &default_foreground_ ? &default_background_ : nullptr;
    });
  } else if (command == "110") {
    default_foreground_ = text::kDefaultColor;
  } else if (command == "111") {
    default_background_ = text::kDefaultColor;
  }
}

// The list alternates indices and colours, as in 1;#f00;2;#0f0. A bad index makes its colour be
// passed over without upsetting the pairs after it. Only the palette in force changes, so the
// terminal's own colours remain for a reset.
void Terminal::SetPaletteColors(std::string_view list) {
  int index = -1;
  bool at_index = true;
  EachField(list, [&](std::string_view field) {
    if (at_index) {
      index = PaletteIndex(field);
    } else {
      std::uint32_t rgb;
      if (index >= 0 && ParseColor(field, rgb)) {
        palette_[static_cast<std::size_t>(index)] = rgb;
      }
    }
    at_index = !at_index;
  });
}

// An empty list restores every colour; otherwise just the indices named, with invalid ones
// skipped.
void Terminal::ResetPaletteColors(std::string_view list) {
  if (list.empty()) {
    palette_ = own_palette_;
    return;
  }
  EachField(list, [&](std::string_view field) {
    const int index = PaletteIndex(field);
    if (index >= 0) {
      palette_[static_cast<std::size_t>(index)] =
          own_palette_[static_cast<std::size_t>(index)];
    }
  });
}

}  // namespace textreel::terminal
