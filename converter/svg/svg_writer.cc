#include "converter/svg/svg_writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <functional>
#include <unordered_map>
#include <vector>

#include "converter/internal/markup_text.h"

namespace textreel::svg {

namespace {

using text::CellShape;
using text::CellStyle;
using text::PlayOptions;
using text::RowView;
using text::TextReel;
using text::WrittenFacts;

// The baseline of a row's text below the row's top.
constexpr int kBaseline = 13;

void AppendNumber(std::string& out, std::int64_t value) {
  std::array<char, 24> digits;
  const std::to_chars_result written =
      std::to_chars(digits.data(), digits.data() + digits.size(), value);
  out.append(digits.data(), written.ptr);
}

// A length in tenths of a unit, as a decimal: 84 as "8.4", 840 as "84".
void AppendTenths(std::string& out, std::int64_t tenths) {
  AppendNumber(out, tenths / 10);
  if (tenths % 10 != 0) {
    out += '.';
    out += static_cast<char>('0' + tenths % 10);
  }
}

void AppendColor(std::string& out, std::uint32_t color) {
  constexpr std::string_view kHex = "0123456789abcdef";
  out += '#';
  for (int shift = 20; shift >= 0; shift -= 4)
    out += kHex[(color >> shift) & 15];
}

// Text for XML character data: no attribute holds text of the frames, so
// the quotes stay as they are. The reader's characters are all ones XML
// can hold (no C0 control, no U+FFFE or U+FFFF), so escaping is all that
// is left.
void AppendEscaped(std::string& out, std::string_view text) {
  internal::AppendMarkupEscaped(out, text, internal::Quotes::kKept);
}

// A short id for row `index`: a letter, then letters and digits.
std::string RowId(std::size_t index) {
  constexpr std::string_view kFirst =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
  constexpr std::string_view kNext =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::string id(1, kFirst[index % kFirst.size()]);
  for (index /= kFirst.size(); index > 0; index /= kNext.size()) {
    id += kNext[index % kNext.size()];
  }
  return id;
}

// The classes that style the cells: one for the look of a cell's text,
// one for the fill of its ground, each made when first used.
class StyleClasses {
 public:
  // The class of text of `style`, or -1 for the plain look.
  int TextClass(const CellStyle& style) {
    CellStyle look = style;
    if (look.flags & text::kInverse) {
      // The text takes the ground's colour; the rect behind it the text's.
      look.foreground = style.background;
    }
    look.background = text::kDefaultColor;
    if (look.IsDefault()) return -1;
    return IndexOf(text_styles_, look);
  }

  // The class of the ground behind a cell of `style`, or -1 for none.
  int GroundClass(const CellStyle& style) {
    CellStyle ground;
    if (style.flags & text::kInverse) {
      ground.foreground = style.foreground;
      ground.flags = text::kInverse;
    } else if (style.background != text::kDefaultColor) {
      ground.foreground = style.background;
    } else {
      return -1;
    }
    return IndexOf(ground_styles_, ground);
  }

  void AppendCss(std::string& out) const {
    for (std::size_t i = 0; i < text_styles_.size(); ++i) {
      const CellStyle& look = text_styles_[i];
      out += ".s";
      AppendNumber(out, static_cast<std::int64_t>(i));
      out += "{fill:";
      if (look.flags & text::kInverse) {
        if (look.foreground == text::kDefaultColor) {
          out += "var(--bg)";
        } else {
          AppendColor(out, look.foreground);
        }
      } else if (look.foreground == text::kDefaultColor) {
        out += "var(--fg)";
      } else {
        AppendColor(out, look.foreground);
      }
      if (look.flags & text::kBold) out += ";font-weight:bold";
      if (look.flags & text::kItalic) out += ";font-style:italic";
      if (look.flags & text::kFaint) out += ";opacity:.6";
      if (look.flags & (text::kUnderline | text::kStrike)) {
        out += ";text-decoration:";
        if (look.flags & text::kUnderline) out += "underline ";
        if (look.flags & text::kStrike) out += "line-through";
      }
      out += "}";
    }
    for (std::size_t i = 0; i < ground_styles_.size(); ++i) {
      const CellStyle& ground = ground_styles_[i];
      out += ".b";
      AppendNumber(out, static_cast<std::int64_t>(i));
      out += "{fill:";
      if (ground.foreground == text::kDefaultColor) {
        out += "var(--fg)";
      } else {
        AppendColor(out, ground.foreground);
      }
      out += "}";
    }
  }

 private:
  static int IndexOf(std::vector<CellStyle>& styles, const CellStyle& style) {
    const auto found = std::find(styles.begin(), styles.end(), style);
    if (found != styles.end()) return static_cast<int>(found - styles.begin());
    styles.push_back(style);
    return static_cast<int>(styles.size() - 1);
  }

  std::vector<CellStyle> text_styles_;
  std::vector<CellStyle> ground_styles_;
};

// A rect of class `name` over columns [from, to) of a row, the row's full
// height, above and below the baseline the row's text stands on.
void AppendRowRect(std::string& out, std::string_view name, int from, int to) {
  out += "<rect class=\"";
  out += name;
  out += "\" x=\"";
  AppendTenths(out, std::int64_t{from} * kCellWidthTenths);
  out += "\" y=\"-";
  AppendNumber(out, kBaseline);
  out += "\" width=\"";
  AppendTenths(out, std::int64_t{to - from} * kCellWidthTenths);
  out += "\" height=\"";
  AppendNumber(out, kLineHeight);
  out += "\"/>";
}

// The bytes of the first `count` code points of `text`.
std::size_t CodePointBytes(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (; count > 0 && at < text.size(); --count) {
    ++at;
    while (at < text.size() &&
           (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) {
      ++at;
    }
  }
  return at;
}

// One cell of a row, laid out.
struct PlacedCell {
  std::string_view text;
  int column = 0;
  int columns = 1;
  bool single = true;  // one code point
  CellStyle style;
};

// Whether a one-column cell is a character that the font stack's first
// fonts (DejaVu Sans Mono, Menlo, Consolas and their like) all draw one
// column wide: Latin letters and signs, box drawing and block elements.
// Runs of such cells are laid out to their columns as one piece; any
// other character, which may come from a fallback font of other
// widths, stands at its own column.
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
  // U+2500 to U+259F: box drawing and block elements.
  return cell.text.size() == 3 && byte(0) == 0xE2 &&
         (byte(1) == 0x94 || byte(1) == 0x95 ||
          (byte(1) == 0x96 && byte(2) <= 0x9F));
}

std::vector<PlacedCell> PlaceCells(RowView row) {
  std::vector<PlacedCell> cells;
  cells.reserve(row.shapes.size());
  std::string_view rest = row.text;
  int column = 0;
  std::size_t run = 0;
  std::uint32_t left_in_run = row.runs.empty() ? 0 : row.runs[0].cells;
  for (const CellShape& shape : row.shapes) {
    while (left_in_run == 0 && run + 1 < row.runs.size()) {
      left_in_run = row.runs[++run].cells;
    }
    const std::size_t bytes = CodePointBytes(rest, shape.code_points);
    cells.push_back({rest.substr(0, bytes), column, shape.columns,
                     shape.code_points == 1,
                     row.runs.empty() ? CellStyle{} : row.runs[run].style});
    rest.remove_prefix(bytes);
    column += shape.columns;
    if (left_in_run > 0) --left_in_run;
  }
  return cells;
}

// A row as its definition in <defs>, without its id: backgrounds, then the
// text in pieces. A piece is a run of cells of one style that are each one
// code point one column wide, laid out to exactly their columns by
// textLength, or any other cell on its own at its column.
std::string SpellCells(const std::vector<PlacedCell>& cells,
                       StyleClasses& classes) {
  std::string grounds;
  for (std::size_t i = 0; i < cells.size();) {
    const int ground = classes.GroundClass(cells[i].style);
    std::size_t end = i + 1;
    while (end < cells.size() &&
           cells[end].column ==
               cells[end - 1].column + cells[end - 1].columns &&
           classes.GroundClass(cells[end].style) == ground) {
      ++end;
    }
    if (ground >= 0) {
      const int from = cells[i].column;
      const int to = cells[end - 1].column + cells[end - 1].columns;
      AppendRowRect(grounds, "b" + std::to_string(ground), from, to);
    }
    i = end;
  }

  struct Piece {
    int column;
    int text_class;
    std::size_t cells;
    std::string text;
  };
  std::vector<Piece> pieces;
  for (std::size_t i = 0; i < cells.size();) {
    const PlacedCell& first = cells[i];
    const bool in_run = InRunFont(first);
    std::size_t end = i + 1;
    while (in_run && end < cells.size() && InRunFont(cells[end]) &&
           cells[end].style == first.style &&
           cells[end].column == cells[end - 1].column + 1) {
      ++end;
    }
    Piece piece{first.column, classes.TextClass(first.style), end - i, {}};
    for (std::size_t k = i; k < end; ++k)
      AppendEscaped(piece.text, cells[k].text);
    pieces.push_back(std::move(piece));
    i = end;
  }
  // The attributes that lay out a piece: its column, unless it is the
  // first; its style; and the length it must take, for a run of cells.
  const auto append_layout = [](std::string& out, const Piece& piece) {
    if (piece.column > 0) {
      out += " x=\"";
      AppendTenths(out, std::int64_t{piece.column} * kCellWidthTenths);
      out += '"';
    }
    if (piece.text_class >= 0) {
      out += " class=\"s";
      AppendNumber(out, piece.text_class);
      out += '"';
    }
    if (piece.cells > 1) {
      out += " textLength=\"";
      AppendTenths(out,
                   static_cast<std::int64_t>(piece.cells) * kCellWidthTenths);
      out += '"';
    }
  };

  // The definition without its id: the usual row, one piece, is a text
  // element alone.
  std::string spelled = grounds.empty() ? "<text" : "<g>" + grounds + "<text";
  if (pieces.size() == 1) {
    append_layout(spelled, pieces[0]);
    spelled += '>';
    spelled += pieces[0].text;
  } else {
    spelled += '>';
    for (const Piece& piece : pieces) {
      spelled += "<tspan";
      append_layout(spelled, piece);
      spelled += '>';
      spelled += piece.text;
      spelled += "</tspan>";
    }
  }
  spelled += grounds.empty() ? "</text>" : "</text></g>";
  return spelled;
}

std::string SpellRow(RowView row, StyleClasses& classes) {
  return SpellCells(PlaceCells(row), classes);
}

// Whether a cell looks like no cell at all: a blank on the page's ground.
bool IsPlainBlank(const PlacedCell& cell) {
  return cell.text == " " && cell.style.background == text::kDefaultColor &&
         (cell.style.flags &
          (text::kInverse | text::kUnderline | text::kStrike)) == 0;
}

// `now` drawn over `base`: the cells where they differ, with the ground
// masked first where `base` shows something there, as one element. Empty
// when nothing differs.
// The cells of each row come laid out.
std::string SpellOverlay(RowView base,
                         const std::vector<PlacedCell>& base_cells, RowView now,
                         const std::vector<PlacedCell>& now_cells,
                         StyleClasses& classes) {
  const int columns = std::max(base.columns, now.columns);
  // The cell that covers each column, or -1.
  const auto cover = [columns](const std::vector<PlacedCell>& cells) {
    std::vector<int> covering(static_cast<std::size_t>(columns), -1);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      for (int c = 0; c < cells[i].columns; ++c) {
        covering[static_cast<std::size_t>(cells[i].column + c)] =
            static_cast<int>(i);
      }
    }
    return covering;
  };
  const std::vector<int> base_cover = cover(base_cells);
  const std::vector<int> now_cover = cover(now_cells);
  const auto blank_at = [](const std::vector<PlacedCell>& cells, int index) {
    return index < 0 || IsPlainBlank(cells[static_cast<std::size_t>(index)]);
  };
  const auto differs = [&](int column) {
    const int b = base_cover[static_cast<std::size_t>(column)];
    const int n = now_cover[static_cast<std::size_t>(column)];
    if (blank_at(base_cells, b) && blank_at(now_cells, n)) return false;
    if (b < 0 || n < 0) return true;
    const PlacedCell& old_cell = base_cells[static_cast<std::size_t>(b)];
    const PlacedCell& new_cell = now_cells[static_cast<std::size_t>(n)];
    return old_cell.column != new_cell.column ||
           old_cell.columns != new_cell.columns ||
           old_cell.text != new_cell.text ||
           !(old_cell.style == new_cell.style);
  };

  std::string masks;
  int masks_count = 0;
  std::vector<PlacedCell> drawn;
  for (int column = 0; column < columns;) {
    if (!differs(column)) {
      ++column;
      continue;
    }
    // A run of differing columns, widened to whole cells of both rows.
    int from = column;
    int to = column + 1;
    while (to < columns && differs(to)) ++to;
    for (const std::vector<PlacedCell>* cells : {&base_cells, &now_cells}) {
      const std::vector<int>& covering =
          cells == &base_cells ? base_cover : now_cover;
      const int first = covering[static_cast<std::size_t>(from)];
      const int last = covering[static_cast<std::size_t>(to - 1)];
      if (first >= 0) from = std::min(from, (*cells)[first].column);
      if (last >= 0) {
        to = std::max(to, (*cells)[last].column + (*cells)[last].columns);
      }
    }
    bool shows_something = false;
    for (int c = from; c < to; ++c) {
      shows_something |= !blank_at(base_cells, base_cover[c]);
    }
    if (shows_something) {
      AppendRowRect(masks, "bg", from, to);
      ++masks_count;
    }
    for (const PlacedCell& cell : now_cells) {
      if (cell.column >= from && cell.column < to && !IsPlainBlank(cell)) {
        drawn.push_back(cell);
      }
    }
    column = to;
  }
  if (masks.empty() && drawn.empty()) return {};
  std::string overlay =
      drawn.empty() ? masks : masks + SpellCells(drawn, classes);
  // One element, as a row stands as one: a group of several.
  const bool several = masks_count + (drawn.empty() ? 0 : 1) > 1;
  return several ? "<g>" + overlay + "</g>" : overlay;
}

std::string SpellOverlay(RowView base, RowView now, StyleClasses& classes) {
  return SpellOverlay(base, PlaceCells(base), now, PlaceCells(now), classes);
}

// How many cells of `now` differ from the cells at the same columns of
// `before`: the cells a frame changes in a row. The cells of each row come
// laid out.
std::int64_t ChangedCells(RowView before,
                          const std::vector<PlacedCell>& old_cells, RowView now,
                          const std::vector<PlacedCell>& new_cells) {
  std::int64_t changed = 0;
  std::size_t k = 0;
  for (const PlacedCell& cell : new_cells) {
    while (k < old_cells.size() && old_cells[k].column < cell.column) ++k;
    const bool same =
        k < old_cells.size() && old_cells[k].column == cell.column &&
        old_cells[k].text == cell.text && old_cells[k].style == cell.style &&
        old_cells[k].columns == cell.columns;
    if (!same) ++changed;
  }
  // Cells that are gone count too.
  if (before.columns > now.columns) {
    for (const PlacedCell& cell : old_cells) {
      if (cell.column >= now.columns) ++changed;
    }
  }
  return changed;
}

// The frames of one chunk: the layers one whole frame may lie under, and
// how many layers a change of frame restyles.
constexpr std::size_t kChunkFrames = 32;

// Keyframe offsets in millionths of a percent, the finest a keyframe is
// written with: within 1 ms for a loop of up to 27 hours.
constexpr std::int64_t kPercentUnits = 100'000'000;

// The offset of `time` in an animation of `total`, in kPercentUnits, and
// later than `previous`, so that no two frames share a keyframe however
// short they are.
std::int64_t PercentUnits(std::int64_t time, std::int64_t total,
                          std::int64_t previous) {
  const auto units = static_cast<std::int64_t>(
      std::llround(static_cast<long double>(time) * kPercentUnits / total));
  return std::max(units, previous + 1);
}

// An offset in kPercentUnits as a percentage with at most six decimals:
// 12345678 as "12.345678", 50000000 as "50".
void AppendPercent(std::string& out, std::int64_t units) {
  AppendNumber(out, units / 1'000'000);
  std::int64_t fraction = units % 1'000'000;
  if (fraction == 0) return;
  std::string digits = std::to_string(fraction);
  digits.insert(0, 6 - digits.size(), '0');
  digits.erase(digits.find_last_not_of('0') + 1);
  out += '.';
  out += digits;
}

constexpr std::string_view kFontStack =
    "\"DejaVu Sans Mono\",Menlo,Consolas,\"Liberation Mono\",\"Noto Sans "
    "Mono\",\"Courier New\",\"Noto Color Emoji\",\"Apple Color Emoji\","
    "\"Segoe UI Emoji\",monospace";

// A frame as the SVG shows it: its rows and how long it lasts.
struct ShownFrame {
  std::size_t first_row;  // into the reel's frame_rows
  std::int64_t ticks;
};

}  // namespace

std::string SvgText(const TextReel& reel, const PlayOptions& options,
                    WrittenFacts* facts) {
  const int height = std::max(reel.height, 1);
  const int width = std::max(reel.width, 1);
  const auto row_of = [&](std::size_t place) -> std::uint32_t {
    return place < reel.frame_rows.size() ? reel.frame_rows[place] : 0;
  };
  const auto text_row = [&](std::uint32_t row) { return reel.row(row); };

  // The frames shown: one frame for a still or a reel of none; otherwise
  // every frame, a frame that repeats the one before it joined to it.
  std::vector<ShownFrame> frames;
  const std::int64_t frame_count = reel.frame_count();
  // For each frame of the reel, the frame shown for it.
  std::vector<std::size_t> shown_for(static_cast<std::size_t>(frame_count), 0);
  if (options.still_frame > 0 || frame_count == 0) {
    const std::int64_t still =
        frame_count == 0
            ? 0
            : std::clamp<std::int64_t>(options.still_frame, 1, frame_count) - 1;
    frames.push_back({static_cast<std::size_t>(still * height), 1});
  } else {
    for (std::int64_t f = 0; f < frame_count; ++f) {
      const std::size_t first = static_cast<std::size_t>(f * height);
      const std::int64_t ticks = reel.durations[static_cast<std::size_t>(f)];
      if (!frames.empty() &&
          std::equal(reel.frame_rows.begin() + first,
                     reel.frame_rows.begin() + first + height,
                     reel.frame_rows.begin() + frames.back().first_row)) {
        frames.back().ticks += ticks;
      } else {
        frames.push_back({first, ticks});
      }
      shown_for[static_cast<std::size_t>(f)] = frames.size() - 1;
    }
  }
  const bool animated = frames.size() > 1;

  // Rows are defined once each, in the order frames first show them; rows
  // spelled alike are one.
  StyleClasses classes;
  std::string defs;
  std::string reel_groups;
  // What each row of each frame shows (-1 for a blank row): an entry of
  // `spellings`, each either a whole row or a row drawn over another
  // (`base`, an entry that is a whole row), and how often each is used.
  struct Spelling {
    std::int64_t base = -1;
    std::string body;
    std::int64_t uses = 0;
  };
  std::vector<Spelling> spellings;
  std::unordered_map<std::string, std::int64_t> spelling_index;
  const auto add_spelling = [&](std::int64_t base, std::string body) {
    std::string key = std::to_string(base) + '|' + body;
    const auto [found, inserted] = spelling_index.try_emplace(
        std::move(key), static_cast<std::int64_t>(spellings.size()));
    if (inserted) spellings.push_back({base, std::move(body), 0});
    return found->second;
  };
  // For each row of the reel, its whole spelling once made; for each place
  // of a frame, the whole row last shown there, and the reel's row of it.
  std::vector<std::int64_t> whole(std::max<std::size_t>(reel.rows.size(), 1),
                                  -1);
  std::vector<std::int64_t> place_base(static_cast<std::size_t>(height), -1);
  std::vector<std::uint32_t> place_base_row(static_cast<std::size_t>(height),
                                            0);
  std::vector<std::int64_t> shows;
  shows.reserve(frames.size() * static_cast<std::size_t>(height));
  // Whether each frame is drawn whole (the first of each chunk, and any
  // frame whose changes would cost more than the frame) or as its changes
  // over the frame before it.
  std::vector<char> drawn_whole(frames.size(), 1);
  std::int64_t changed_cells = 0;
  std::vector<std::int64_t> changes;
  // The rows of a frame not drawn before, spelled whole, while the frame
  // is weighed: reused when it is drawn whole.
  std::vector<std::string> spelled_rows(static_cast<std::size_t>(height));
  // For each place, the row last laid out there and its cells, and the
  // cells of the frame's row when it changed: each changed row is laid out
  // once, for its changed cells, its overlay and its whole spelling.
  constexpr std::uint32_t kNoRow = ~std::uint32_t{0};
  std::vector<std::uint32_t> laid_row(static_cast<std::size_t>(height), kNoRow);
  std::vector<std::vector<PlacedCell>> laid_cells(
      static_cast<std::size_t>(height));
  std::vector<std::vector<PlacedCell>> now_cells(
      static_cast<std::size_t>(height));
  std::vector<std::uint32_t> now_row(static_cast<std::size_t>(height), kNoRow);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    // The rows the frame before laid out become the places' rows.
    for (std::size_t place = 0; place < now_row.size(); ++place) {
      if (now_row[place] == kNoRow) continue;
      laid_cells[place].swap(now_cells[place]);
      laid_row[place] = now_row[place];
      now_row[place] = kNoRow;
    }
    if (f == 0) {
      for (int r = 0; r < height; ++r) {
        changed_cells += static_cast<std::int64_t>(
            text_row(row_of(frames[f].first_row + r)).shapes.size());
      }
    } else {
      for (int r = 0; r < height; ++r) {
        const auto place = static_cast<std::size_t>(r);
        const std::uint32_t before = row_of(frames[f - 1].first_row + r);
        const std::uint32_t row = row_of(frames[f].first_row + r);
        if (before == row) continue;
        if (laid_row[place] != before) {
          laid_cells[place] = PlaceCells(text_row(before));
          laid_row[place] = before;
        }
        now_cells[place] = PlaceCells(text_row(row));
        now_row[place] = row;
        changed_cells += ChangedCells(text_row(before), laid_cells[place],
                                      text_row(row), now_cells[place]);
      }
    }
    for (std::string& spelled : spelled_rows) spelled.clear();
    if (f % kChunkFrames > 0) {
      // The changes: each changed row drawn over the row before it, and
      // what the whole frame would cost, a row drawn before counted as a
      // <use> of it.
      changes.clear();
      std::size_t change_bytes = 0;
      std::size_t whole_bytes = 0;
      for (int r = 0; r < height; ++r) {
        const std::uint32_t before = row_of(frames[f - 1].first_row + r);
        const std::uint32_t row = row_of(frames[f].first_row + r);
        const RowView cells = text_row(row);
        const auto place = static_cast<std::size_t>(r);
        if (!cells.shapes.empty() && whole[row] < 0) {
          spelled_rows[place] = before != row
                                    ? SpellCells(now_cells[place], classes)
                                    : SpellRow(cells, classes);
        }
        whole_bytes += cells.shapes.empty() ? 4
                       : whole[row] >= 0
                           ? 17
                           : spelled_rows[static_cast<std::size_t>(r)].size();
        if (before == row) {
          changes.push_back(-1);
          continue;
        }
        std::string overlay = SpellOverlay(text_row(before), laid_cells[place],
                                           cells, now_cells[place], classes);
        if (overlay.empty()) {
          changes.push_back(-1);
          continue;
        }
        change_bytes += overlay.size() + 4;
        changes.push_back(add_spelling(-1, std::move(overlay)));
      }
      if (change_bytes <= whole_bytes) {
        drawn_whole[f] = 0;
        for (const std::int64_t change : changes) {
          if (change >= 0) ++spellings[static_cast<std::size_t>(change)].uses;
          shows.push_back(change);
        }
        // The whole rows last shown in each place stay what they were, as
        // a base for rows drawn over them in a whole frame.
        continue;
      }
    }
    for (int r = 0; r < height; ++r) {
      const std::uint32_t row = row_of(frames[f].first_row + r);
      const RowView cells = text_row(row);
      if (cells.shapes.empty()) {
        shows.push_back(-1);
        continue;
      }
      const auto place = static_cast<std::size_t>(r);
      std::int64_t shown = whole[row];
      if (shown < 0) {
        // A row not drawn before: whole, or over the whole row last shown
        // in its place when that takes fewer bytes, as for a figure that
        // moves across a still picture.
        std::string spelled = spelled_rows[place].empty()
                                  ? SpellRow(cells, classes)
                                  : std::move(spelled_rows[place]);
        if (place_base[place] >= 0) {
          std::string overlay =
              SpellOverlay(text_row(place_base_row[place]), cells, classes);
          if (overlay.size() + 24 < spelled.size()) {
            shown = add_spelling(place_base[place], std::move(overlay));
            ++spellings[static_cast<std::size_t>(place_base[place])].uses;
          }
        }
        if (shown < 0) {
          shown = whole[row] = add_spelling(-1, std::move(spelled));
        }
      }
      if (spellings[static_cast<std::size_t>(shown)].base < 0) {
        place_base[place] = shown;
        place_base_row[place] = row;
      }
      ++spellings[static_cast<std::size_t>(shown)].uses;
      shows.push_back(shown);
    }
  }

  // A row shown more than once is defined once and used; a row shown once
  // stands where it is shown.
  std::vector<std::int64_t> def_ids(spellings.size(), -1);
  std::int64_t next_id = 0;
  const auto append_definition =
      [](std::string& out, const std::string& definition, std::string_view id) {
        if (id.empty()) {
          out += definition;
          return;
        }
        // The id goes after the tag's name.
        const std::size_t name_end = definition.starts_with("<g>") ? 2 : 5;
        out.append(definition, 0, name_end);
        out += " id=\"";
        out += id;
        out += '"';
        out.append(definition, name_end);
      };
  // The definition of an entry: a whole row as it is spelled, a row drawn
  // over another as a group that uses the other first.
  std::function<void(std::size_t)> define;
  const auto spelled = [&](std::size_t index) {
    const Spelling& spelling = spellings[index];
    if (spelling.base < 0) return spelling.body;
    const auto base = static_cast<std::size_t>(spelling.base);
    define(base);
    return "<g><use href=\"#" + RowId(static_cast<std::size_t>(def_ids[base])) +
           "\"/>" + spelling.body + "</g>";
  };
  // Gives an entry an id and its definition in <defs>, once.
  define = [&](std::size_t index) {
    if (def_ids[index] >= 0) return;
    def_ids[index] = next_id++;
    const std::string definition = spelled(index);
    append_definition(defs, definition,
                      RowId(static_cast<std::size_t>(def_ids[index])));
  };
  // The frames go in chunks of kChunkFrames, each shown only while one of
  // its frames is, so that a change of frame restyles one chunk, not the
  // whole film.
  const auto chunk_of = [](std::size_t f) { return f / kChunkFrames; };
  const std::size_t poster =
      animated
          ? shown_for[static_cast<std::size_t>(
                std::clamp<std::int64_t>(options.poster_frame, 1, frame_count) -
                1)]
          : 0;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    if (f % kChunkFrames == 0) {
      if (f > 0) reel_groups += "</g>";
      reel_groups += "<g class=\"c";
      if (animated && chunk_of(f) == chunk_of(poster)) reel_groups += " p";
      reel_groups += '"';
      if (animated) {
        reel_groups += " style=\"animation-name:c";
        AppendNumber(reel_groups, static_cast<std::int64_t>(chunk_of(f)));
        reel_groups += '"';
      }
      reel_groups += '>';
    }
    // A frame's layer in its chunk: the first is 0, the default.
    reel_groups += "<g";
    if (f % kChunkFrames > 0) {
      reel_groups += " style=\"--j:";
      AppendNumber(reel_groups, static_cast<std::int64_t>(f % kChunkFrames));
      reel_groups += '"';
    }
    reel_groups += '>';
    // Blank rows, and rows a frame of changes leaves as they were, stand
    // as empty groups, so that each row is the child of its place; such
    // rows at the bottom are left out.
    int blank_rows = 0;
    for (int r = 0; r < height; ++r) {
      const std::int64_t shown = shows[f * static_cast<std::size_t>(height) +
                                       static_cast<std::size_t>(r)];
      if (shown < 0) {
        ++blank_rows;
        continue;
      }
      for (; blank_rows > 0; --blank_rows) reel_groups += "<g/>";
      const auto index = static_cast<std::size_t>(shown);
      if (spellings[index].uses == 1) {
        append_definition(reel_groups, spelled(index), {});
        continue;
      }
      define(index);
      reel_groups += "<use href=\"#";
      reel_groups += RowId(static_cast<std::size_t>(def_ids[index]));
      reel_groups += "\"/>";
    }
    reel_groups += "</g>";
  }
  reel_groups += "</g>";

  const std::int64_t screen_width = std::int64_t{width} * kCellWidthTenths;
  const std::int64_t screen_height = std::int64_t{height} * kLineHeight;
  // In tenths, like the screen's width: a margin on either side.
  const std::int64_t total_width = screen_width + 2 * 10 * kMargin;
  const std::int64_t total_height = screen_height + 2 * kMargin;

  std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 ";
  AppendTenths(svg, total_width);
  svg += ' ';
  AppendNumber(svg, total_height);
  svg += "\" width=\"";
  AppendTenths(svg, total_width);
  svg += "\" height=\"";
  AppendNumber(svg, total_height);
  svg += "\" role=\"img\" aria-labelledby=\"_t\" data-cell-width=\"";
  AppendTenths(svg, kCellWidthTenths);
  svg += "\" data-line-height=\"";
  AppendNumber(svg, kLineHeight);
  svg += "\" data-frames=\"";
  AppendNumber(svg, static_cast<std::int64_t>(frames.size()));
  svg += "\">\n<title id=\"_t\">";
  AppendEscaped(svg, options.title);
  svg += "</title>\n<style>\n";
  svg +=
      "svg{--fg:#e6e6e6;--bg:#141414}\n"
      "@media (prefers-color-scheme:light){svg{--fg:#161616;--bg:#fafafa}}\n"
      ".bg{fill:var(--bg)}\n"
      "text{font-family:";
  svg += kFontStack;
  svg += ";font-size:";
  AppendNumber(svg, kFontSize);
  svg += "px;white-space:pre;fill:var(--fg)}\n";
  // Row r of every frame: the r-th child of the frame's group.
  for (int r = 1; r < height; ++r) {
    svg += ".c>g>:nth-child(";
    AppendNumber(svg, r + 1);
    svg += "){transform:translateY(";
    AppendNumber(svg, std::int64_t{r} * kLineHeight);
    svg += "px)}";
  }
  if (height > 1) svg += '\n';
  classes.AppendCss(svg);
  svg += '\n';
  if (animated) {
    std::int64_t total = 0;
    for (const ShownFrame& frame : frames) total += frame.ticks * options.tick;
    svg += ".c{visibility:hidden;animation:";
    AppendNumber(svg, total);
    svg += "ms step-end ";
    switch (options.loop.kind) {
      case LoopSetting::Kind::kForever:
        svg += "infinite";
        break;
      case LoopSetting::Kind::kOnce:
        svg += "1 forwards";
        break;
      case LoopSetting::Kind::kTimes:
        AppendNumber(svg, std::max<std::int64_t>(options.loop.times, 1));
        svg += " forwards";
        break;
    }
    svg += "}\n";
    // A chunk's frames are layers, each drawn over the ones before it:
    // layer j shows from its frame's start (--n, the chunk's frame now,
    // reaching j) while no later whole frame has begun (--b, the chunk's
    // last whole frame, not past j). Opacity clamps the number to 0 or 1.
    // The two numbers are registered as not inherited, so that a change of
    // frame restyles the chunk's layers and not every element in them; a
    // browser without @property inherits them, to the same effect. Each
    // layer is composited on its own (will-change), so that showing it
    // repaints nothing under it.
    svg +=
        "@property --n{syntax:'&lt;integer>';inherits:false;initial-value:0}"
        "@property --b{syntax:'&lt;integer>';inherits:false;initial-value:0}"
        "\n.c>*{will-change:opacity;--n:inherit;--b:inherit;opacity:min(calc("
        "var(--n,0) - var(--j,0)"
        " + 1),calc(var(--j,0) - var(--b,0) + 1))}\n";
    // Each chunk: hidden, shown at its first frame's start and stepped to
    // each of its frames at its start, hidden again at the next chunk's
    // start; the last chunk holds its last frame to the end, which a film
    // that stops shows. A hidden chunk is also taken out of the drawing
    // (display:none), so that a change of frame repaints one chunk, not
    // every chunk of the film; where display does not animate, visibility
    // alone hides it.
    // The whole frame last begun in `f`'s chunk, as its layer.
    const auto base_of = [&](std::size_t f) {
      while (f % kChunkFrames > 0 && !drawn_whole[f]) --f;
      return static_cast<std::int64_t>(f % kChunkFrames);
    };
    const auto append_layers = [&](std::string& out, std::size_t f) {
      out += "--n:";
      AppendNumber(out, static_cast<std::int64_t>(f % kChunkFrames));
      out += ";--b:";
      AppendNumber(out, base_of(f));
    };
    std::int64_t start = 0;
    std::int64_t offset = -1;
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const std::size_t in_chunk = f % kChunkFrames;
      if (in_chunk == 0) {
        if (f > 0) {
          AppendPercent(svg, offset = PercentUnits(start, total, offset));
          svg += "%{visibility:hidden;display:none}}\n";
        }
        svg += "@keyframes c";
        AppendNumber(svg, static_cast<std::int64_t>(chunk_of(f)));
        svg += '{';
        if (f > 0) svg += "0%{visibility:hidden;display:none}";
      }
      if (f > 0 && in_chunk > 0) {
        offset = PercentUnits(start, total, offset);
      } else {
        offset = f == 0 ? 0 : offset;
      }
      AppendPercent(svg, offset);
      svg += "%{";
      if (in_chunk == 0) {
        // The chunk's first layer needs no number: 0 is the default.
        svg +=
            f == 0 ? "visibility:visible" : "visibility:visible;display:inline";
      } else {
        svg += "--n:";
        AppendNumber(svg, static_cast<std::int64_t>(in_chunk));
        if (drawn_whole[f]) {
          svg += ";--b:";
          AppendNumber(svg, static_cast<std::int64_t>(in_chunk));
        }
      }
      svg += '}';
      start += frames[f].ticks * options.tick;
    }
    svg += "100%{visibility:visible;";
    append_layers(svg, frames.size() - 1);
    svg += "}}\n";
    // Under reduced motion, the poster frame and no motion.
    svg +=
        "@media (prefers-reduced-motion:reduce){.c{animation:none}"
        ".p{visibility:visible;";
    append_layers(svg, poster);
    svg += "}}\n";
  }
  svg += "</style>\n<defs>";
  svg += defs;
  svg += "</defs>\n<rect class=\"bg\" width=\"100%\" height=\"100%\"/>\n";
  svg += "<svg x=\"";
  AppendNumber(svg, kMargin);
  svg += "\" y=\"";
  AppendNumber(svg, kMargin);
  svg += "\" width=\"";
  AppendTenths(svg, screen_width);
  svg += "\" height=\"";
  AppendNumber(svg, screen_height);
  // The rows' text stands on its baseline, the rows' grounds above it.
  svg += "\"><g transform=\"translate(0 ";
  AppendNumber(svg, kBaseline);
  svg += ")\"><g class=\"reel\">";
  svg += reel_groups;
  svg += "</g></g></svg>\n</svg>\n";
  if (facts != nullptr) {
    facts->size = svg.size();
    facts->frames = static_cast<std::int64_t>(frames.size());
    facts->changed_cells = changed_cells;
  }
  return svg;
}

Status WriteSvg(ByteSink& sink, std::string_view path, const TextReel& reel,
                const PlayOptions& options, WrittenFacts* facts,
                internal::Workers*) {
  const std::string svg = SvgText(reel, options, facts);
  if (Status status = sink.Begin(path); !status.ok()) return status;
  Status status = sink.Write(svg);
  if (status.ok()) status = sink.Commit();
  if (!status.ok()) sink.Abort();
  return status;
}

}  // namespace textreel::svg
