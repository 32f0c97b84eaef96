// Rows of character cells, as the player page and the SVG show them: what a
// line of the frame file becomes once its bytes are read as characters.
//
// A cell is one user-perceived character (a grapheme cluster: a base with
// its combining marks, an emoji with its modifiers or its ZWJ sequence),
// one or two columns wide, with the colours and attributes that the line's
// SGR escape sequences gave it. This file holds the cell types and
// DecodeLine, one line into a TextRow; the decoding itself is the line
// decoder's (line_decoder.h, over utf8.h, cells.h and sgr.h), and how lines
// make frames, and how a page spells the rows, are left to the frame
// reading (text_frames.h) and the writers.

#ifndef TEXTREEL_CONVERTER_TEXT_TEXT_ROW_H_
#define TEXTREEL_CONVERTER_TEXT_TEXT_ROW_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/text/utf8.h"

namespace textreel::text {

// How the frame file's bytes stand for characters.
enum class TextEncoding { kUtf8, kWindows1252 };

// The most columns a row holds; the cells of a longer line are cut there.
inline constexpr int kMaxColumns = 1000;
// The most code points one cell keeps; further combining marks of a
// cluster are dropped, so that no cell grows without bound.
inline constexpr int kMaxCellCodePoints = 32;

// The colour value that stands for the default colour; every other value
// is 0xRRGGBB.
inline constexpr std::uint32_t kDefaultColor = 0xFFFFFFFF;

// The attributes of a cell, bits of CellStyle::flags.
enum StyleFlag : std::uint8_t {
  kBold = 1,
  kFaint = 2,
  kItalic = 4,
  kUnderline = 8,
  kInverse = 16,
  kStrike = 32,
  // Concealed (SGR 8): a terminal shows such cells blank. Only a
  // terminal's own cells keep it; rows of cells never hold it.
  kConceal = 64,
};

struct CellStyle {
  // 0xRRGGBB, or kDefaultColor for the page's own text or ground colour.
  // The 16 and 256 palette colours are resolved here to their RGB values
  // (the xterm palette), so that a cell's colour is one number.
  std::uint32_t foreground = kDefaultColor;
  std::uint32_t background = kDefaultColor;
  std::uint8_t flags = 0;

  bool IsDefault() const {
    return foreground == kDefaultColor && background == kDefaultColor &&
           flags == 0;
  }
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};

// How much of a row's text one cell takes and how wide it is.
struct CellShape {
  // Code points of TextRow::text, from 1 to kMaxCellCodePoints.
  std::uint16_t code_points = 1;
  // Columns on screen: 1, or 2 for a wide character.
  std::uint8_t columns = 1;

  friend bool operator==(const CellShape&, const CellShape&) = default;
};

// Consecutive cells of one style.
struct StyleRun {
  CellStyle style;
  std::uint32_t cells = 0;

  friend bool operator==(const StyleRun&, const StyleRun&) = default;
};

// One row of cells.
struct TextRow {
  // Every cell's characters in order, UTF-8.
  std::string text;
  // One entry per cell, in order.
  std::vector<CellShape> shapes;
  // Cover the cells in order; two runs next to each other differ in style.
  // A row of no cells has no runs.
  std::vector<StyleRun> runs;
  // The columns of all cells.
  int columns = 0;

  void Clear() {
    text.clear();
    shapes.clear();
    runs.clear();
    columns = 0;
  }
  friend bool operator==(const TextRow&, const TextRow&) = default;
};

// What decoding met, for the warnings a program gives.
struct DecodeCounts {
  // Invalid UTF-8 sequences, each shown as one U+FFFD cell.
  std::int64_t invalid_sequences = 0;
  // Escape sequences other than SGR (ESC [ ... m), dropped.
  std::int64_t dropped_escapes = 0;
  // Clusters of more than kMaxCellCodePoints code points, and the code
  // points dropped from them past that.
  std::int64_t long_clusters = 0;
  std::int64_t dropped_code_points = 0;
};

// Decodes one line of the frame file (without its line end) into `row`,
// which is cleared first. `style` is the SGR state at the start of the
// line and is left at the state at its end.
//
// - UTF-8: each grapheme cluster one cell; an invalid sequence one U+FFFD
//   cell (counted). windows-1252: each byte one cell, its character under
//   that code page; the five bytes the code page leaves undefined show as
//   U+FFFD (not counted).
// - A cell is 2 columns when the cluster holds a wide character (East
//   Asian Wide or Fullwidth), or is an emoji shown as one (U+FE0F, a pair
//   of regional indicators), else 1; never 0.
// - A tab moves to the next multiple of 8 columns with blank cells of the
//   current style. Other C0 controls show as their Control Pictures
//   (U+2400 + the byte), DEL as U+2421, C1 controls, U+FFFE and U+FFFF as
//   U+FFFD: nothing invisible moves the cells.
// - ESC [ params m sets the style (0 reset, 1 bold, 2 faint, 3 italic, 4
//   and 21 underline, 7 inverse, 9 strike, 22-29 their ends, 30-37 40-47
//   90-97 100-107 the 16 colours, 38/48 with 5;n or 2;r;g;b in ; or :
//   form, 39 and 49 the defaults); any other escape sequence (another CSI,
//   an OSC, DCS, SOS, PM or APC string ended by BEL, ESC \ or the line
//   end, ESC with intermediate bytes and one final byte, an ESC at the end
//   of the line or before a byte that starts no sequence) is dropped and
//   counted. Escape bytes are no cells and do not split a cluster: a cell
//   has the style in force at its first character.
// - Cells past kMaxColumns are cut: returns true when the line was cut.
// - Trailing plain blanks (U+0020 with the default background and neither
//   inverse, underline nor strike) are left out: a writer pads every row to
//   the frame width with such blanks.
bool DecodeLine(std::string_view line, TextEncoding encoding, CellStyle& style,
                TextRow& row, DecodeCounts& counts);

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_TEXT_ROW_H_
