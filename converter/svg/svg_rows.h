// The SVG's spelling of one row: the classes that style cells, a row's
// cells laid out by their columns, a row drawn whole and a row drawn over
// another as its changes. Which rows a frame draws, and where the
// spellings stand in the SVG, is the plan's (svg_plan.h) and the writer's.
//
// Every speller appends to a string the caller owns and keeps its working
// storage in a RowScratch, so that a row spelled in the steady state
// allocates nothing once the buffers have grown to the widest row.

#ifndef TEXTREEL_CONVERTER_SVG_SVG_ROWS_H_
#define TEXTREEL_CONVERTER_SVG_SVG_ROWS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "converter/text/text_reel.h"
#include "converter/text/text_row.h"

namespace textreel::svg {

// The baseline of a row's text below the row's top.
inline constexpr int kBaseline = 13;

void AppendNumber(std::string& out, std::int64_t value);
// A colour 0xRRGGBB as "#rrggbb".
void AppendColor(std::string& out, std::uint32_t color);
// A length in tenths of a unit, as a decimal: 84 as "8.4", 840 as "84".
void AppendTenths(std::string& out, std::int64_t tenths);
// A short id for row `index`: a letter, then letters and digits; 52 ids of
// one character, then 52 * 61 of two, and so on.
void AppendRowId(std::string& out, std::size_t index);
// Text for XML character data, & < > escaped; no attribute holds text of
// the frames, so the quotes stay as they are.
void AppendEscaped(std::string& out, std::string_view text);

// The classes that style the cells: one for the look of a cell's text
// (.sN), one for the fill of its ground (.bN), numbered in the order rows
// are registered. A row's classes are registered before any row is
// spelled, so that spelling only looks classes up and rows may be spelled
// in any order, on any thread.
class StyleClasses {
 public:
  // Gives every look and ground of `row`'s cells a class, in the order of
  // its cells, where it has none yet.
  void Register(text::RowView row);
  // Whether Register(row) could change what the classes hold: false for a
  // row of plain looks on the page's ground with no emoji, which may then
  // go unregistered.
  static bool Registers(text::RowView row);
  // The same for one style, and for a ground of `color` (kDefaultColor:
  // the page's text colour).
  void RegisterStyle(const text::CellStyle& style);
  void RegisterGround(std::uint32_t color);

  // Whether a row registered has a cell that may be an emoji (a wide one,
  // or one past U+FFFF), which the emoji fonts' class "e" names.
  bool emoji() const { return emoji_; }

  // The class of text of `style`, or -1 for the plain look.
  int TextClass(const text::CellStyle& style) const;
  // The class of the ground behind a cell of `style`, or -1 for none.
  int GroundClass(const text::CellStyle& style) const;
  // The class of a ground of `color` (kDefaultColor: the page's text
  // colour), or -1 where it has none.
  int GroundClassOf(std::uint32_t color) const;

  // The CSS rules of the classes, text classes first, without line ends:
  // each what its class sets but for a colour of the page's, which
  // AppendDefaultFills gives. A class that sets nothing else has no rule.
  void AppendCss(std::string& out) const;
  // The rules that fill with the page's colours, as CSS colours: text and
  // the grounds of the text's colour with `foreground`, the page's ground
  // (.bg) and the text of inverse cells of the default colours with
  // `background`. An empty colour's rule is left out.
  void AppendDefaultFills(std::string& out, std::string_view foreground,
                          std::string_view background) const;

 private:
  // The look of `style`'s text, and the fill of its ground; false for a
  // cell on the page's ground.
  static text::CellStyle TextLook(const text::CellStyle& style);
  static bool Ground(const text::CellStyle& style, text::CellStyle& ground);

  // The styles of one kind of class, in the order of their numbers, and
  // an open-addressed table from each style's key to its number, so that
  // a film of many colours looks each one up in constant time.
  class Numbered {
   public:
    // The number of `style`, or -1 when it has none.
    int Find(const text::CellStyle& style) const;
    // Gives `style` the next number when it has none.
    void Add(const text::CellStyle& style);
    const std::vector<text::CellStyle>& styles() const { return styles_; }

   private:
    // A style in 58 bits, never 0: each colour in 25 (the default colour
    // as bit 24 alone), the flags in 8.
    static std::uint64_t Key(const text::CellStyle& style);
    // The slot that holds `key`, or the empty slot where it would go.
    std::size_t SlotOf(std::uint64_t key) const;

    std::vector<text::CellStyle> styles_;
    // Each slot a key and its number + 1, or 0s; never more than half
    // full.
    struct Slot {
      std::uint64_t key = 0;
      std::uint32_t number = 0;
    };
    std::vector<Slot> slots_;
  };

  Numbered text_styles_;
  Numbered ground_styles_;
  bool emoji_ = false;
};

// One cell of a row, laid out: its characters, its columns, its style and
// the classes of that style.
struct PlacedCell {
  std::string_view text;
  int column = 0;
  int columns = 1;
  bool single = true;  // one code point
  text::CellStyle style;
  int text_class = -1;
  int ground_class = -1;
  // One code point one column wide that the first fonts all draw one
  // column wide, which may stand in a run of such cells.
  bool in_run_font = false;
};

// Lays out `row`'s cells into `cells` (cleared first), one a cell, each at
// the column the cells before it end at, with the style of its run: runs
// take the cells in order, a run never more than it counts and the last
// run every cell past the others. The row's classes must have been
// registered.
void PlaceCells(text::RowView row, const StyleClasses& classes,
                std::vector<PlacedCell>& cells);

// The working storage of the spellers, reused from row to row.
struct RowScratch {
  std::vector<PlacedCell> under;
  std::vector<PlacedCell> cells;
  std::vector<PlacedCell> drawn;
  std::vector<int> under_cover;
  std::vector<int> cover;
  struct Span {
    int from;
    int to;
    bool masked;
  };
  std::vector<Span> spans;
};

// Appends the definition of laid-out `cells` without its id: the grounds
// as rects, then the text in pieces, the whole a <text> element alone or a
// <g> of the rects and the <text>. A piece is a run of cells of one style
// that are each one code point one column wide in the first fonts, laid
// out to exactly their columns by textLength, or any other cell on its own
// at its column.
void SpellCells(std::span<const PlacedCell> cells, std::string& out);

// Appends `row` drawn whole, as SpellCells spells it.
void SpellRow(text::RowView row, const StyleClasses& classes,
              RowScratch& scratch, std::string& out);

// Appends `now` drawn over `under`: the cells where they differ, with the
// page's ground masked first where `under` shows something there, as one
// element (a group where there are several). Appends nothing when no cell
// differs but for blanks on the page's ground.
void SpellOverlay(text::RowView under, text::RowView now,
                  const StyleClasses& classes, RowScratch& scratch,
                  std::string& out);

// How many cells of `now` differ from the cells at the same columns of
// `before`, with the cells of `before` past the end of `now`: the cells a
// frame changes in a row.
std::int64_t ChangedCells(text::RowView before, text::RowView now,
                          const StyleClasses& classes, RowScratch& scratch);

// The cursor, drawn over the cell of `row` it stands on (a blank of the
// plain style past the row's cells): a block as the cell inverted, its
// text in the cell's ground colour on its text colour; an underline or a
// bar in the colour of the cell's text. RegisterCursor gives its classes,
// before SpellCursor spells it as the cell would stand in the first
// column of the first row, so that cursors drawn alike in other places
// spell alike, and returns the column the cell stands at.
void RegisterCursor(text::RowView row, const text::FrameCursor& cursor,
                    StyleClasses& classes, RowScratch& scratch);
int SpellCursor(text::RowView row, const text::FrameCursor& cursor,
                const StyleClasses& classes, RowScratch& scratch,
                std::string& out);

// Whether every cell of `row` is one byte, one column wide, of the plain
// style: plain text, which the spellers below take as it stands, with no
// layout.
bool IsPlainText(text::RowView row);

// SpellOverlay and ChangedCells on two rows of plain text.
void SpellPlainOverlay(std::string_view under, std::string_view now,
                       RowScratch& scratch, std::string& out);
std::int64_t CountPlainChanged(std::string_view before, std::string_view now);

// SpellOverlay and ChangedCells on rows already laid out, `under` (or
// `before`) in scratch.under and `now` in scratch.cells, so that one
// layout serves both.
void SpellPlacedOverlay(int under_columns, int now_columns, RowScratch& scratch,
                        std::string& out);
std::int64_t CountChangedCells(int before_columns, int now_columns,
                               const RowScratch& scratch);

}  // namespace textreel::svg

#endif  // TEXTREEL_CONVERTER_SVG_SVG_ROWS_H_
