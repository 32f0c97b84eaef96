#include "converter/svg/svg_rows.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <utility>

#include "converter/internal/markup_text.h"
#include "converter/internal/number_text.h"
#include "converter/svg/svg_shapes.h"
#include "converter/svg/svg_writer.h"
#include "converter/text/utf8.h"

namespace textreel::svg {

namespace {

using text::CellShape;
using text::CellStyle;
using text::RowView;

// Whether a one-column cell is a character that the font stack's first
// fonts (DejaVu Sans Mono, Menlo, Consolas and their like) all draw one
// column wide, or one drawn as a shape (svg_shapes.h), which stands as a
// blank in the text: Latin letters and signs, box drawing, block elements
// and braille. Runs of such cells are laid out to their columns as one
// piece; any other character, which may come from a fallback font of
// other widths, stands at its own column.
bool InRunFont(const PlacedCell& cell) {
  if (!cell.single || cell.columns != 1) return false;
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(cell.text[k]);
  };
  if (cell.text.size() == 1) return byte(0) >= 0x20 && byte(0) < 0x7F;
  if (cell.text.size() == 2) {
    // U+00A0 to U+017F: Latin-1 and Latin Extended-A.
    return byte(0) >= 0xC2 && byte(0) <= 0xC5;
  }
  // U+2500 to U+259F: box drawing and block elements; U+2800 to U+28FF:
  // braille.
  return cell.text.size() == 3 && byte(0) == 0xE2 &&
         (byte(1) == 0x94 || byte(1) == 0x95 ||
          (byte(1) == 0x96 && byte(2) <= 0x9F) ||
          (byte(1) >= 0xA0 && byte(1) <= 0xA3));
}

// Whether a cell is one braille pattern, U+2800 to U+28FF. The first
// fonts may have no braille: a fallback font draws it, of another width
// than a column but the same for every pattern, so that braille stands in
// runs of its own, each drawn to exactly its columns.
bool IsBraille(const PlacedCell& cell) {
  return cell.text.size() == 3 &&
         static_cast<unsigned char>(cell.text[0]) == 0xE2 &&
         static_cast<unsigned char>(cell.text[1]) >= 0xA0 &&
         static_cast<unsigned char>(cell.text[1]) <= 0xA3;
}

// Whether two cells hold the same characters. Most cells are one byte,
// compared without a call.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  if (a.size() == 1) return a[0] == b[0];
  return std::memcmp(a.data(), b.data(), a.size()) == 0;
}

// Whether a cell looks like no cell at all: a blank on the page's ground.
bool IsPlainBlank(const PlacedCell& cell) {
  return cell.text.size() == 1 && cell.text[0] == ' ' &&
         cell.style.background == text::kDefaultColor &&
         (cell.style.flags &
          (text::kInverse | text::kUnderline | text::kStrike)) == 0;
}

// A rect of class "bg" (the page's ground) for a ground of -1 and "bN"
// otherwise, `width` tenths wide from `x` tenths, `height` high from `top`
// below the row's top, the row's text standing on its baseline kBaseline
// below that.
void AppendRect(std::string& out, int ground, std::int64_t x,
                std::int64_t width, int top, int height) {
  out += "<rect class=\"b";
  if (ground < 0) {
    out += 'g';
  } else {
    AppendNumber(out, ground);
  }
  out += "\" x=\"";
  AppendTenths(out, x);
  out += "\" y=\"";
  if (top < kBaseline) out += '-';
  AppendNumber(out, top < kBaseline ? kBaseline - top : top - kBaseline);
  out += "\" width=\"";
  AppendTenths(out, width);
  out += "\" height=\"";
  AppendNumber(out, height);
  out += "\"/>";
}

// A rect over columns [from, to) of a row, the row's full height.
void AppendRowRect(std::string& out, int ground, int from, int to) {
  AppendRect(out, ground, std::int64_t{from} * kCellWidthTenths,
             std::int64_t{to - from} * kCellWidthTenths, 0, kLineHeight);
}

// The end of the piece of text that begins at cells[i].
std::size_t PieceEnd(std::span<const PlacedCell> cells, std::size_t i) {
  const PlacedCell& first = cells[i];
  std::size_t end = i + 1;
  if (!first.in_run_font) return end;
  const bool braille = IsBraille(first);
  while (end < cells.size() && cells[end].in_run_font &&
         cells[end].style == first.style &&
         cells[end].column == cells[end - 1].column + 1 &&
         IsBraille(cells[end]) == braille) {
    ++end;
  }
  return end;
}

// The attributes that lay out the piece of cells [i, end): its column,
// unless it is the first; its style; and the length it must take, for a
// run of cells.
void AppendPieceLayout(std::string& out, std::span<const PlacedCell> cells,
                       std::size_t i, std::size_t end) {
  const PlacedCell& first = cells[i];
  if (first.column > 0) {
    out += " x=\"";
    AppendTenths(out, std::int64_t{first.column} * kCellWidthTenths);
    out += '"';
  }
  // A wide cell, or one past U+FFFF, may be an emoji: its fonts are the
  // emoji fonts' too.
  const bool emoji =
      !first.in_run_font &&
      (first.columns > 1 || text::HasCodePointPastBmp(first.text));
  if (first.text_class >= 0 || emoji) {
    out += " class=\"";
    if (first.text_class >= 0) {
      out += 's';
      AppendNumber(out, first.text_class);
      if (emoji) out += ' ';
    }
    if (emoji) out += 'e';
    out += '"';
  }
  const bool braille = IsBraille(first);
  if (end - i > 1 || braille) {
    out += " textLength=\"";
    AppendTenths(out, static_cast<std::int64_t>(end - i) * kCellWidthTenths);
    out += '"';
  }
  // Braille's glyphs are scaled to their columns, as its font may be
  // wider than a column.
  if (braille) out += " lengthAdjust=\"spacingAndGlyphs\"";
}

// Whether cell `cell` of a piece shows no text: a blank, or a shape, which
// stands as a blank, with no line drawn through or under it.
bool ShowsNoText(const PlacedCell& cell) {
  return (cell.text == " " || (cell.single && IsShapeCell(cell.text))) &&
         (cell.style.flags & (text::kUnderline | text::kStrike)) == 0;
}

// The characters of cells [i, end), which stand next to each other in
// their row's text; a shape as a blank.
void AppendPieceText(std::string& out, std::span<const PlacedCell> cells,
                     std::size_t i, std::size_t end) {
  const bool shapes =
      std::any_of(cells.begin() + static_cast<std::ptrdiff_t>(i),
                  cells.begin() + static_cast<std::ptrdiff_t>(end),
                  [](const PlacedCell& cell) {
                    return cell.single && IsShapeCell(cell.text);
                  });
  if (shapes) {
    for (std::size_t k = i; k < end; ++k) {
      if (cells[k].single && IsShapeCell(cells[k].text)) {
        out += ' ';
      } else {
        AppendEscaped(out, cells[k].text);
      }
    }
    return;
  }
  const char* from = cells[i].text.data();
  const char* to = cells[end - 1].text.data() + cells[end - 1].text.size();
  AppendEscaped(out,
                std::string_view(from, static_cast<std::size_t>(to - from)));
}

// For each of `columns` columns, the index of the cell that covers it, or
// -1.
void Cover(std::span<const PlacedCell> cells, int columns,
           std::vector<int>& covering) {
  covering.assign(static_cast<std::size_t>(columns), -1);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    for (int c = 0; c < cells[i].columns; ++c) {
      covering[static_cast<std::size_t>(cells[i].column + c)] =
          static_cast<int>(i);
    }
  }
}

// Appends an overlay from its spans and the cells drawn in them, in
// scratch.spans and scratch.drawn, `masks` of the spans masked: nothing
// when there is nothing to mask or draw, else one element, as a row
// stands as one (a group where there are several).
void AppendSpans(const RowScratch& scratch, int masks, std::string& out) {
  if (masks == 0 && scratch.drawn.empty()) return;
  const bool several = masks + (scratch.drawn.empty() ? 0 : 1) > 1;
  if (several) out += "<g>";
  for (const RowScratch::Span& span : scratch.spans) {
    if (span.masked) AppendRowRect(out, -1, span.from, span.to);
  }
  if (!scratch.drawn.empty()) SpellCells(scratch.drawn, out);
  if (several) out += "</g>";
}

// Whether column `column` of plain text `text` shows nothing: a blank,
// or past the text's end.
bool PlainBlankAt(std::string_view text, std::size_t column) {
  return column >= text.size() || text[column] == ' ';
}

// Whether the 8 columns from `column` hold the same bytes in both texts,
// both holding them.
bool SameWord(std::string_view a, std::string_view b, std::size_t column) {
  if (column + 8 > a.size() || column + 8 > b.size()) return false;
  std::uint64_t x;
  std::uint64_t y;
  std::memcpy(&x, a.data() + column, 8);
  std::memcpy(&y, b.data() + column, 8);
  return x == y;
}

}  // namespace

bool IsPlainText(RowView row) {
  if (row.text.size() != row.shapes.size() ||
      static_cast<std::size_t>(row.columns) != row.text.size()) {
    return false;
  }
  for (const text::StyleRun& run : row.runs) {
    if (!run.style.IsDefault()) return false;
  }
  return true;
}

void SpellPlainOverlay(std::string_view under, std::string_view now,
                       RowScratch& scratch, std::string& out) {
  // As SpellPlacedOverlay, on cells that are each one byte and one column
  // of the plain style: a column differs where either text shows
  // something and the bytes differ, and each cell is its own column.
  const std::size_t columns = std::max(under.size(), now.size());
  const auto differs = [&](std::size_t column) {
    if (PlainBlankAt(under, column) && PlainBlankAt(now, column)) return false;
    return column >= under.size() || column >= now.size() ||
           under[column] != now[column];
  };
  scratch.spans.clear();
  scratch.drawn.clear();
  int masks = 0;
  for (std::size_t column = 0; column < columns;) {
    if (SameWord(under, now, column)) {
      column += 8;
      continue;
    }
    if (!differs(column)) {
      ++column;
      continue;
    }
    std::size_t to = column + 1;
    while (to < columns && differs(to)) ++to;
    bool masked = false;
    for (std::size_t c = column; c < to && !masked; ++c) {
      masked = !PlainBlankAt(under, c);
    }
    masks += masked ? 1 : 0;
    scratch.spans.push_back(
        {static_cast<int>(column), static_cast<int>(to), masked});
    for (std::size_t c = column; c < to; ++c) {
      if (PlainBlankAt(now, c)) continue;
      PlacedCell& cell = scratch.drawn.emplace_back();
      cell.text = now.substr(c, 1);
      cell.column = static_cast<int>(c);
      cell.in_run_font = InRunFont(cell);
    }
    column = to;
  }
  AppendSpans(scratch, masks, out);
}

std::int64_t CountPlainChanged(std::string_view before, std::string_view now) {
  std::int64_t changed = 0;
  for (std::size_t column = 0; column < now.size();) {
    if (SameWord(before, now, column)) {
      column += 8;
      continue;
    }
    if (column >= before.size() || before[column] != now[column]) ++changed;
    ++column;
  }
  if (before.size() > now.size()) {
    changed += static_cast<std::int64_t>(before.size() - now.size());
  }
  return changed;
}

void AppendNumber(std::string& out, std::int64_t value) {
  internal::AppendNumber(out, value);
}

void AppendColor(std::string& out, std::uint32_t color) {
  constexpr std::string_view kHex = "0123456789abcdef";
  out += '#';
  for (int shift = 20; shift >= 0; shift -= 4)
    out += kHex[(color >> shift) & 15];
}

void AppendTenths(std::string& out, std::int64_t tenths) {
  AppendNumber(out, tenths / 10);
  if (tenths % 10 != 0) {
    out += '.';
    out += static_cast<char>('0' + tenths % 10);
  }
}

void AppendRowId(std::string& out, std::size_t index) {
  constexpr std::string_view kFirst =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  constexpr std::string_view kNext =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  out += kFirst[index % kFirst.size()];
  for (index /= kFirst.size(); index > 0; index /= kNext.size()) {
    out += kNext[index % kNext.size()];
  }
}

void AppendEscaped(std::string& out, std::string_view text) {
  // Most rows hold nothing to escape: they go in one piece.
  for (const char byte : text) {
    if (byte == '&' || byte == '<' || byte == '>') {
      internal::AppendMarkupEscaped(out, text, internal::Quotes::kKept);
      return;
    }
  }
  out += text;
}

CellStyle StyleClasses::TextLook(const CellStyle& style) {
  CellStyle look = style;
  if (look.flags & text::kInverse) {
    // The text takes the ground's colour; the rect behind it the text's.
    look.foreground = style.background;
  }
  look.background = text::kDefaultColor;
  return look;
}

bool StyleClasses::Ground(const CellStyle& style, CellStyle& ground) {
  ground = CellStyle{};
  if (style.flags & text::kInverse) {
    ground.foreground = style.foreground;
    ground.flags = text::kInverse;
    return true;
  }
  if (style.background != text::kDefaultColor) {
    ground.foreground = style.background;
    return true;
  }
  return false;
}

std::uint64_t StyleClasses::Numbered::Key(const CellStyle& style) {
  const auto color = [](std::uint32_t value) -> std::uint64_t {
    return value == text::kDefaultColor ? std::uint64_t{1} << 24
                                        : value & 0xFFFFFF;
  };
  return color(style.foreground) << 33 | color(style.background) << 8 |
         style.flags;
}

std::size_t StyleClasses::Numbered::SlotOf(std::uint64_t key) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot =
      static_cast<std::size_t>((key * 0x9E3779B97F4A7C15u) >> 24) & mask;
  while (slots_[slot].number != 0 && slots_[slot].key != key) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

int StyleClasses::Numbered::Find(const CellStyle& style) const {
  if (slots_.empty()) return -1;
  return static_cast<int>(slots_[SlotOf(Key(style))].number) - 1;
}

void StyleClasses::Numbered::Add(const CellStyle& style) {
  if (2 * (styles_.size() + 1) > slots_.size()) {
    std::vector<Slot> held(std::max<std::size_t>(16, 2 * slots_.size()));
    held.swap(slots_);
    for (const Slot& slot : held) {
      if (slot.number != 0) slots_[SlotOf(slot.key)] = slot;
    }
  }
  const std::uint64_t key = Key(style);
  Slot& slot = slots_[SlotOf(key)];
  if (slot.number != 0) return;
  styles_.push_back(style);
  slot = {key, static_cast<std::uint32_t>(styles_.size())};
}

namespace {

// Whether a cell of `row` may be an emoji: a wide one, or one past U+FFFF.
bool MayHoldEmoji(RowView row) {
  return std::any_of(
             row.shapes.begin(), row.shapes.end(),
             [](const CellShape& shape) { return shape.columns > 1; }) ||
         text::HasCodePointPastBmp(row.text);
}

// Calls `each(style)` for the style of each run of `row` that holds cells,
// in order, as PlaceCells gives them to the cells; stops early where it
// returns true, and returns whether it did.
template <typename Each>
bool AnyCellRun(RowView row, Each&& each) {
  std::size_t left = row.shapes.size();
  for (std::size_t run = 0; run < row.runs.size() && left > 0; ++run) {
    const bool last = run + 1 == row.runs.size();
    const std::size_t cells =
        last ? left : std::min<std::size_t>(row.runs[run].cells, left);
    if (cells == 0) continue;
    left -= cells;
    if (each(row.runs[run].style)) return true;
  }
  return false;
}

}  // namespace

bool StyleClasses::Registers(RowView row) {
  return MayHoldEmoji(row) || AnyCellRun(row, [](const CellStyle& style) {
           CellStyle ground;
           return !TextLook(style).IsDefault() || Ground(style, ground);
         });
}

void StyleClasses::Register(RowView row) {
  if (!emoji_) emoji_ = MayHoldEmoji(row);
  AnyCellRun(row, [this](const CellStyle& style) {
    RegisterStyle(style);
    return false;
  });
}

void StyleClasses::RegisterStyle(const CellStyle& style) {
  const CellStyle look = TextLook(style);
  if (!look.IsDefault()) text_styles_.Add(look);
  CellStyle ground;
  if (Ground(style, ground)) ground_styles_.Add(ground);
}

void StyleClasses::RegisterGround(std::uint32_t color) {
  CellStyle ground;
  ground.foreground = color;
  ground_styles_.Add(ground);
}

int StyleClasses::GroundClassOf(std::uint32_t color) const {
  CellStyle ground;
  ground.foreground = color;
  return ground_styles_.Find(ground);
}

int StyleClasses::TextClass(const CellStyle& style) const {
  const CellStyle look = TextLook(style);
  return look.IsDefault() ? -1 : text_styles_.Find(look);
}

int StyleClasses::GroundClass(const CellStyle& style) const {
  CellStyle ground;
  return Ground(style, ground) ? ground_styles_.Find(ground) : -1;
}

void StyleClasses::AppendCss(std::string& out) const {
  // A rule holds only what a class sets beside the page's colours: the
  // classes that take a default colour are named by AppendDefaultFills.
  const std::vector<CellStyle>& looks = text_styles_.styles();
  for (std::size_t i = 0; i < looks.size(); ++i) {
    const CellStyle& look = looks[i];
    const std::size_t start = out.size();
    out += ".s";
    AppendNumber(out, static_cast<std::int64_t>(i));
    out += '{';
    const std::size_t open = out.size();
    const auto add = [&](std::string_view declaration) {
      if (out.size() > open) out += ';';
      out += declaration;
    };
    if (look.foreground != text::kDefaultColor) {
      add("fill:");
      AppendColor(out, look.foreground);
    }
    if (look.flags & text::kBold) add("font-weight:bold");
    if (look.flags & text::kItalic) add("font-style:italic");
    if (look.flags & text::kFaint) add("opacity:.6");
    if (look.flags & (text::kUnderline | text::kStrike)) {
      add("text-decoration:");
      if (look.flags & text::kUnderline) out += "underline ";
      if (look.flags & text::kStrike) out += "line-through";
    }
    if (out.size() == open) {
      out.resize(start);
    } else {
      out += '}';
    }
  }
  const std::vector<CellStyle>& grounds = ground_styles_.styles();
  for (std::size_t i = 0; i < grounds.size(); ++i) {
    if (grounds[i].foreground == text::kDefaultColor) continue;
    out += ".b";
    AppendNumber(out, static_cast<std::int64_t>(i));
    out += "{fill:";
    AppendColor(out, grounds[i].foreground);
    out += '}';
  }
}

void StyleClasses::AppendDefaultFills(std::string& out,
                                      std::string_view foreground,
                                      std::string_view background) const {
  const std::vector<CellStyle>& looks = text_styles_.styles();
  const std::vector<CellStyle>& grounds = ground_styles_.styles();
  if (!foreground.empty()) {
    // Text of a class that names no colour inherits the text's; a shape
    // (svg_shapes.h) is a path of the text's colour.
    out += "text,path";
    for (std::size_t i = 0; i < grounds.size(); ++i) {
      if (grounds[i].foreground != text::kDefaultColor) continue;
      out += ",.b";
      AppendNumber(out, static_cast<std::int64_t>(i));
    }
    out += "{fill:";
    out += foreground;
    out += '}';
  }
  if (!background.empty()) {
    out += ".bg";
    for (std::size_t i = 0; i < looks.size(); ++i) {
      // An inverse cell's text of the default colours takes the ground's.
      if (!(looks[i].flags & text::kInverse) ||
          looks[i].foreground != text::kDefaultColor) {
        continue;
      }
      out += ",.s";
      AppendNumber(out, static_cast<std::int64_t>(i));
    }
    out += "{fill:";
    out += background;
    out += '}';
  }
}

void PlaceCells(RowView row, const StyleClasses& classes,
                std::vector<PlacedCell>& cells) {
  // Run by run, so that each run's classes are looked up once.
  const std::size_t count = row.shapes.size();
  cells.resize(count);
  const CellStyle plain;
  std::string_view rest = row.text;
  int column = 0;
  std::size_t cell = 0;
  for (std::size_t run = 0; cell < count; ++run) {
    const bool last = run + 1 >= row.runs.size();
    const std::size_t left = count - cell;
    const std::size_t in_run =
        last ? left : std::min<std::size_t>(row.runs[run].cells, left);
    const CellStyle& style = row.runs.empty() ? plain : row.runs[run].style;
    const int text_class = classes.TextClass(style);
    const int ground_class = classes.GroundClass(style);
    for (const std::size_t end = cell + in_run; cell < end; ++cell) {
      const CellShape shape = row.shapes[cell];
      // Most cells are one ASCII character.
      const std::size_t bytes =
          shape.code_points == 1 && !rest.empty() &&
                  static_cast<unsigned char>(rest[0]) < 0x80
              ? 1
              : text::CodePointBytes(rest, shape.code_points);
      PlacedCell& placed = cells[cell];
      placed.text = rest.substr(0, bytes);
      placed.column = column;
      placed.columns = shape.columns;
      placed.single = shape.code_points == 1;
      placed.style = style;
      placed.text_class = text_class;
      placed.ground_class = ground_class;
      placed.in_run_font = InRunFont(placed);
      rest.remove_prefix(bytes);
      column += shape.columns;
    }
  }
}

void SpellCells(std::span<const PlacedCell> cells, std::string& out) {
  // A group of the grounds, the shapes and the text, or the one of them
  // there is alone.
  const std::size_t start = out.size();
  out += "<g>";
  int elements = 0;
  for (std::size_t i = 0; i < cells.size();) {
    const int ground = cells[i].ground_class;
    std::size_t end = i + 1;
    while (end < cells.size() &&
           cells[end].column ==
               cells[end - 1].column + cells[end - 1].columns &&
           cells[end].ground_class == ground) {
      ++end;
    }
    if (ground >= 0) {
      AppendRowRect(out, ground, cells[i].column,
                    cells[end - 1].column + cells[end - 1].columns);
      ++elements;
    }
    i = end;
  }
  elements += AppendShapes(cells, out);
  // The pieces that show text, each without the blanks and shapes at its
  // ends; a piece of blanks and shapes alone shows none.
  const auto shown = [&](std::size_t i, std::size_t end) {
    while (i < end && ShowsNoText(cells[i])) ++i;
    while (end > i && ShowsNoText(cells[end - 1])) --end;
    return std::pair<std::size_t, std::size_t>(i, end);
  };
  std::size_t pieces = 0;
  std::pair<std::size_t, std::size_t> only;
  for (std::size_t i = 0; i < cells.size();) {
    const std::size_t end = PieceEnd(cells, i);
    if (const auto piece = shown(i, end); piece.first < piece.second) {
      ++pieces;
      only = piece;
    }
    i = end;
  }
  if (pieces > 0) {
    ++elements;
    out += "<text";
    if (pieces == 1) {
      // The usual row, one piece, is a text element alone.
      AppendPieceLayout(out, cells, only.first, only.second);
      out += '>';
      AppendPieceText(out, cells, only.first, only.second);
    } else {
      out += '>';
      for (std::size_t i = 0; i < cells.size();) {
        const std::size_t end = PieceEnd(cells, i);
        if (const auto [from, to] = shown(i, end); from < to) {
          out += "<tspan";
          AppendPieceLayout(out, cells, from, to);
          out += '>';
          AppendPieceText(out, cells, from, to);
          out += "</tspan>";
        }
        i = end;
      }
    }
    out += "</text>";
  }
  if (elements == 0) {
    out.replace(start, 3, "<g/>");
  } else if (elements == 1) {
    out.erase(start, 3);
  } else {
    out += "</g>";
  }
}

namespace {

// The cell of `row` that covers column `column`, laid out, or a blank of
// the plain style there past the row's cells.
PlacedCell CursorCell(RowView row, int column, const StyleClasses& classes,
                      RowScratch& scratch) {
  PlaceCells(row, classes, scratch.cells);
  for (const PlacedCell& cell : scratch.cells) {
    if (column >= cell.column && column < cell.column + cell.columns) {
      return cell;
    }
  }
  PlacedCell blank;
  blank.text = " ";
  blank.column = column;
  blank.in_run_font = true;
  return blank;
}

// The colour an underline or a bar cursor takes on `cell`: its text's, as
// the cell shows it. False where that is the page's ground colour (the
// text of an inverse cell of the default colours).
bool CursorColor(const PlacedCell& cell, std::uint32_t& color) {
  if (cell.style.flags & text::kInverse) {
    color = cell.style.background;
    return color != text::kDefaultColor;
  }
  color = cell.style.foreground;
  return true;
}

}  // namespace

void RegisterCursor(RowView row, const text::FrameCursor& cursor,
                    StyleClasses& classes, RowScratch& scratch) {
  PlacedCell cell = CursorCell(row, cursor.column, classes, scratch);
  if (cursor.shape == text::CursorShape::kBlock) {
    cell.style.flags ^= text::kInverse;
    classes.RegisterStyle(cell.style);
    return;
  }
  std::uint32_t color;
  if (CursorColor(cell, color)) classes.RegisterGround(color);
}

int SpellCursor(RowView row, const text::FrameCursor& cursor,
                const StyleClasses& classes, RowScratch& scratch,
                std::string& out) {
  PlacedCell cell = CursorCell(row, cursor.column, classes, scratch);
  const int column = cell.column;
  cell.column = 0;
  if (cursor.shape == text::CursorShape::kBlock) {
    // A blank shows only its ground, unless a line is drawn through it.
    const bool blank =
        cell.text == " " &&
        (cell.style.flags & (text::kUnderline | text::kStrike)) == 0;
    cell.style.flags ^= text::kInverse;
    cell.text_class = classes.TextClass(cell.style);
    // The inverted cell's ground, or the page's where it has none (over
    // the ground of an inverse cell).
    AppendRowRect(out, classes.GroundClass(cell.style), 0, cell.columns);
    cell.ground_class = -1;
    if (!blank) SpellCells(std::span<const PlacedCell>(&cell, 1), out);
    return column;
  }
  std::uint32_t color;
  const int ground =
      CursorColor(cell, color) ? classes.GroundClassOf(color) : -1;
  // An underline two units high at the row's foot; a bar a sixth of a
  // column wide at the cell's left edge.
  if (cursor.shape == text::CursorShape::kUnderline) {
    AppendRect(out, ground, 0, std::int64_t{cell.columns} * kCellWidthTenths,
               kLineHeight - 2, 2);
  } else {
    AppendRect(out, ground, 0, kCellWidthTenths / 6, 0, kLineHeight);
  }
  return column;
}

void SpellRow(RowView row, const StyleClasses& classes, RowScratch& scratch,
              std::string& out) {
  // Plain text of characters the first fonts all draw a column wide is one
  // piece, laid out to its columns, as SpellCells spells it.
  if (IsPlainText(row) && row.text.size() > 1 &&
      std::all_of(row.text.begin(), row.text.end(),
                  [](char byte) { return byte >= 0x20 && byte < 0x7F; }) &&
      row.text.front() != ' ' && row.text.back() != ' ') {
    out += "<text textLength=\"";
    AppendTenths(out,
                 static_cast<std::int64_t>(row.text.size()) * kCellWidthTenths);
    out += "\">";
    AppendEscaped(out, row.text);
    out += "</text>";
    return;
  }
  PlaceCells(row, classes, scratch.cells);
  SpellCells(scratch.cells, out);
}

void SpellOverlay(RowView under, RowView now, const StyleClasses& classes,
                  RowScratch& scratch, std::string& out) {
  if (IsPlainText(under) && IsPlainText(now)) {
    SpellPlainOverlay(under.text, now.text, scratch, out);
    return;
  }
  PlaceCells(under, classes, scratch.under);
  PlaceCells(now, classes, scratch.cells);
  SpellPlacedOverlay(under.columns, now.columns, scratch, out);
}

void SpellPlacedOverlay(int under_columns, int now_columns, RowScratch& scratch,
                        std::string& out) {
  const std::vector<PlacedCell>& under_cells = scratch.under;
  const std::vector<PlacedCell>& now_cells = scratch.cells;
  const int columns = std::max(under_columns, now_columns);
  Cover(under_cells, columns, scratch.under_cover);
  Cover(now_cells, columns, scratch.cover);
  const std::vector<int>& under_cover = scratch.under_cover;
  const std::vector<int>& now_cover = scratch.cover;
  const auto blank_at = [](const std::vector<PlacedCell>& cells, int index) {
    return index < 0 || IsPlainBlank(cells[static_cast<std::size_t>(index)]);
  };
  const auto differs = [&](int column) {
    const int b = under_cover[static_cast<std::size_t>(column)];
    const int n = now_cover[static_cast<std::size_t>(column)];
    if (blank_at(under_cells, b) && blank_at(now_cells, n)) return false;
    if (b < 0 || n < 0) return true;
    const PlacedCell& old_cell = under_cells[static_cast<std::size_t>(b)];
    const PlacedCell& new_cell = now_cells[static_cast<std::size_t>(n)];
    return old_cell.column != new_cell.column ||
           old_cell.columns != new_cell.columns ||
           !SameText(old_cell.text, new_cell.text) ||
           !(old_cell.style == new_cell.style);
  };

  // The runs of differing columns, each widened to whole cells of both
  // rows, and the cells of `now` drawn in them.
  scratch.spans.clear();
  scratch.drawn.clear();
  int masks = 0;
  for (int column = 0; column < columns;) {
    if (!differs(column)) {
      ++column;
      continue;
    }
    int from = column;
    int to = column + 1;
    while (to < columns && differs(to)) ++to;
    for (const std::vector<PlacedCell>* cells : {&under_cells, &now_cells}) {
      const std::vector<int>& covering =
          cells == &under_cells ? under_cover : now_cover;
      const int first = covering[static_cast<std::size_t>(from)];
      const int last = covering[static_cast<std::size_t>(to - 1)];
      if (first >= 0) {
        from = std::min(from, (*cells)[static_cast<std::size_t>(first)].column);
      }
      if (last >= 0) {
        const PlacedCell& cell = (*cells)[static_cast<std::size_t>(last)];
        to = std::max(to, cell.column + cell.columns);
      }
    }
    bool masked = false;
    for (int c = from; c < to && !masked; ++c) {
      masked = !blank_at(under_cells, under_cover[static_cast<std::size_t>(c)]);
    }
    masks += masked ? 1 : 0;
    scratch.spans.push_back({from, to, masked});
    for (const PlacedCell& cell : now_cells) {
      if (cell.column >= from && cell.column < to && !IsPlainBlank(cell)) {
        scratch.drawn.push_back(cell);
      }
    }
    column = to;
  }
  AppendSpans(scratch, masks, out);
}

std::int64_t ChangedCells(RowView before, RowView now,
                          const StyleClasses& classes, RowScratch& scratch) {
  if (IsPlainText(before) && IsPlainText(now)) {
    return CountPlainChanged(before.text, now.text);
  }
  PlaceCells(before, classes, scratch.under);
  PlaceCells(now, classes, scratch.cells);
  return CountChangedCells(before.columns, now.columns, scratch);
}

std::int64_t CountChangedCells(int before_columns, int now_columns,
                               const RowScratch& scratch) {
  const std::vector<PlacedCell>& old_cells = scratch.under;
  std::int64_t changed = 0;
  std::size_t k = 0;
  for (const PlacedCell& cell : scratch.cells) {
    while (k < old_cells.size() && old_cells[k].column < cell.column) ++k;
    const bool same = k < old_cells.size() &&
                      old_cells[k].column == cell.column &&
                      SameText(old_cells[k].text, cell.text) &&
                      old_cells[k].style == cell.style &&
                      old_cells[k].columns == cell.columns;
    if (!same) ++changed;
  }
  // Cells that are gone count too.
  if (before_columns > now_columns) {
    for (const PlacedCell& cell : old_cells) {
      if (cell.column >= now_columns) ++changed;
    }
  }
  return changed;
}

}  // namespace textreel::svg
