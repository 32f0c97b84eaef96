/*
 * Paints one frame of a TextReel into a canvas of packed pixels, as a grid of equal cells inside a
 * border one cell wide. Paint fills the canvas with the background, walks each row with
 * ForEachCell and passes cells that are not plain blanks to PaintCell, which lays down the ground,
 * then a shape or glyph, then the underline and strike lines. InkOf settles a cell's colours for
 * both the painter and ReelPalette. Except in colour glyphs, edges are blends of that ink and
 * ground at a fixed set of levels, which is what lets ReelPalette list the colours without
 * painting a frame.
 */
#include "converter/raster/frame_painter.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>

#include "converter/text/utf8.h"

namespace textreel::raster {
namespace {

using text::CellStyle;
using text::RowView;

// The page's default colours in each scheme, as the SVG and the player
// page show them.
constexpr PictureColors kDark{0xE6E6E6, 0x141414};
constexpr PictureColors kLight{0x161616, 0xFAFAFA};

struct Ink {
  std::uint32_t ink = 0;
  std::uint32_t ground = 0;
};

// A style's colours: the defaults resolved, inverse swapping them, faint
// ink halfway to the ground.
Ink InkOf(const CellStyle& style, PictureColors colors) {
  Ink ink{style.foreground == text::kDefaultColor ? colors.foreground
                                                  : style.foreground,
          style.background == text::kDefaultColor ? colors.background
                                                  : style.background};
  // The swap comes before the fainting, so it is the ink finally shown that moves towards the
  // ground. In the other order an inverse faint cell would get a dimmed ground and full ink.
  if ((style.flags & text::kInverse) != 0) std::swap(ink.ink, ink.ground);
  if ((style.flags & text::kFaint) != 0) {
    ink.ink = Blend(ink.ground, ink.ink, kCoverageLevels / 2);
  }
  return ink;
}

// Only bold and italic select another glyph. The other flags change colours or add lines in
// PaintCell, so they ask for no glyphs of their own.
int GlyphStyleOf(const CellStyle& style) {
  return ((style.flags & text::kBold) != 0 ? kBold : 0) |
         ((style.flags & text::kItalic) != 0 ? kItalic : 0);
}

// Calls visit(column, cluster, columns, style) for each cell of `row`.
template <typename Visit>
void ForEachCell(RowView row, Visit&& visit) {
  const CellStyle plain;
  std::string_view rest = row.text;
  int column = 0;
  std::size_t run = 0;
  // A row without runs is in the default style throughout, and the count is then never consulted
  // to change runs.
  std::uint32_t left_in_run = row.runs.empty() ? 0xFFFFFFFF : row.runs[0].cells;
  std::size_t cell = 0;
  while (!rest.empty()) {
    // A loop rather than a single step, so that runs of no cells are passed over. With runs of 2
    // and 3 cells, cell 2 finds the count at 0 and moves to the second run. Cells beyond the last
    // run keep its style.
    while (!row.runs.empty() && left_in_run == 0 && run + 1 < row.runs.size()) {
      left_in_run = row.runs[++run].cells;
    }
    const CellStyle& style = row.runs.empty() ? plain : row.runs[run].style;
    int code_points = 1;
    int columns = 1;
    // Without shapes, each cell is one code point and one column. With them, text left over after
    // the last shape is not visited.
    if (!row.shapes.empty()) {
      if (cell >= row.shapes.size()) break;
      code_points = row.shapes[cell].code_points;
      columns = row.shapes[cell].columns;
    }
    // ASCII takes the short way. The minimum of one byte makes the outer loop advance on each
    // pass, whatever the text holds.
    const std::size_t bytes =
        code_points == 1 && static_cast<unsigned char>(rest[0]) < 0x80
            ? 1
            : std::max<std::size_t>(1, text::CodePointBytes(rest, code_points));
    visit(column, rest.substr(0, bytes), columns, style);
    rest.remove_prefix(std::min(bytes, rest.size()));
    column += columns;
    ++cell;
    if (left_in_run != 0) --left_in_run;
  }
}

// Gives 0 for an empty cluster, malformed UTF-8 or more than one code point, so a base letter with
// a combining mark goes to the glyph set whole.
char32_t SingleCodePoint(std::string_view cluster) {
  if (cluster.empty()) return 0;
  const auto* bytes = reinterpret_cast<const unsigned char*>(cluster.data());
  const text::Utf8Step step = text::ReadUtf8(bytes, cluster.size());
  return step.valid && step.length == cluster.size() ? step.code_point : 0;
}

// The rectangle is half open, x1 and y1 excluded, and is clipped to the canvas, so callers may
// pass edges that lie outside it.
void FillRect(Canvas& canvas, int x0, int y0, int x1, int y1,
              std::uint32_t color) {
  x0 = std::max(x0, 0);
  y0 = std::max(y0, 0);
  x1 = std::min(x1, canvas.width);
  y1 = std::min(y1, canvas.height);
  for (int y = y0; y < y1; ++y) {
    std::uint32_t* line =
        canvas.pixels.data() + static_cast<std::size_t>(y) * canvas.width;
    // A rectangle wholly off the canvas can have x1 below x0 after clipping. The max turns that
    // into an empty range, where std::fill would otherwise run on past the line.
    std::fill(line + x0, line + std::max(x0, x1), color);
  }
}

// Whether the point (x, y), in fractions of the cell, is in `part`.
bool InPart(const text::CellPart& part, double x, double y) {
  if (part.kind == text::CellPartKind::kQuadrilateral) {
    int sides = 0;
    for (int i = 0; i < 4; ++i) {
      const text::CellPoint a = part.corners[i];
      const text::CellPoint b = part.corners[(i + 1) % 4];
      // Each side votes 1 or -1 by which side of it the point lies on. Four equal votes mean
      // inside, and accepting both 4 and -4 lets the corners run in either direction.
      sides += (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) > 0 ? 1 : -1;
    }
    return sides == 4 || sides == -4;
  }
  const text::CellPoint corner = part.corners[0];
  const auto distance = [&](text::CellPoint radii) {
    const double dx = (x - corner.x) / radii.x;
    const double dy = (y - corner.y) / radii.y;
    return dx * dx + dy * dy;
  };
  // The other kind is a band between two ellipses about corners[0]: corners[1] holds the inner
  // radii and corners[2] the outer ones.
  return distance(part.corners[1]) >= 1 && distance(part.corners[2]) <= 1;
}

}  // namespace

// Any scheme but light, kAuto included, starts from the dark colours. The reel's own foreground
// and background then replace them independently of each other.
PictureColors ColorsFor(const text::TextReel& reel, text::ColorScheme scheme) {
  PictureColors colors = scheme == text::ColorScheme::kLight ? kLight : kDark;
  if (reel.colors.foreground != text::kDefaultColor) {
    colors.foreground = reel.colors.foreground;
  }
  if (reel.colors.background != text::kDefaultColor) {
    colors.background = reel.colors.background;
  }
  return colors;
}

// Returns nothing once more than `most` colours are found; exactly `most` is accepted. It reads
// the styles of all the reel's rows, used by a frame or not, and does not count the pixels of
// colour glyphs.
std::optional<std::vector<std::uint32_t>> ReelPalette(
    const text::TextReel& reel, PictureColors colors, std::size_t most) {
  std::unordered_set<std::uint32_t> found;
  const auto add_style = [&](const CellStyle& style) {
    // The cursor shows a cell inverted.
    for (const int flip : {0, int{text::kInverse}}) {
      CellStyle shown = style;
      // Flipping rather than setting the flag covers styles that are already inverse, which a
      // block cursor turns back to normal.
      shown.flags ^= static_cast<std::uint8_t>(flip);
      const Ink ink = InkOf(shown, colors);
      for (int level = 0; level <= kCoverageLevels; ++level) {
        found.insert(Blend(ink.ground, ink.ink, level));
      }
    }
    return found.size() <= most;
  };
  // The default style goes in first because the border and blank cells show it even if no run
  // names it.
  if (!add_style(CellStyle{})) return std::nullopt;
  for (std::uint32_t index = 0; index < reel.rows.size(); ++index) {
    for (const text::StyleRun& run : reel.rows[index].runs) {
      if (!add_style(run.style)) return std::nullopt;
    }
  }
  std::vector<std::uint32_t> palette(found.begin(), found.end());
  // The set's order is unspecified; sorting makes the palette depend on the colours alone.
  std::sort(palette.begin(), palette.end());
  return palette;
}

FramePainter::FramePainter(const text::TextReel& reel, PictureColors colors,
                           GlyphSet& glyphs)
    : reel_(reel), colors_(colors), glyphs_(glyphs), cell_(glyphs.metrics()) {
  // The 2 is the border, one cell on each side. A reel of 80 by 24 with cells of 8 by 16 pixels
  // gives 82 * 8 = 656 by 26 * 16 = 416.
  width_ = (std::max(reel.width, 1) + 2) * cell_.width;
  height_ = (std::max(reel.height, 1) + 2) * cell_.height;
}

const text::ShapeParts& FramePainter::ShapeOf(char32_t code_point) {
  // Two ranges of code points share one table: 0x2588 takes slot 0x88 and 0x2801 takes slot 0xA1.
  // The code point must have passed IsCellShape, as one outside the ranges would index outside the
  // table. Shapes are built on first use and kept, without a lock, so a painter serves one thread
  // at a time.
  const std::size_t slot =
      code_point < 0x2800 ? code_point - 0x2500 : code_point - 0x2800 + 0xA0;
  if (shapes_[slot] == nullptr) {
    shapes_[slot] = std::make_unique<text::ShapeParts>(
        text::ShapeOfCell(code_point, {cell_.width, cell_.height}));
  }
  return *shapes_[slot];
}

void FramePainter::Paint(std::int64_t frame, Canvas& canvas) {
  canvas.width = width_;
  canvas.height = height_;
  // Each pixel is reset, so a canvas can be reused from frame to frame.
  canvas.pixels.assign(static_cast<std::size_t>(width_) * height_,
                       colors_.background);
  const std::size_t rows = reel_.frame_rows.height();
  const std::optional<text::FrameCursor> cursor =
      text::DrawnCursor(reel_, frame);
  for (std::size_t r = 0; r < rows; ++r) {
    const RowView row =
        reel_.row(reel_.frame_rows[static_cast<std::size_t>(frame) * rows + r]);
    const int y = (static_cast<int>(r) + 1) * cell_.height;
    const bool cursor_here =
        cursor && static_cast<std::size_t>(cursor->row) == r;
    bool cursor_drawn = false;
    ForEachCell(row, [&](int column, std::string_view cluster, int columns,
                         const CellStyle& style) {
      // A wide cell that starts in the last column is still painted, and its second half falls in
      // the border.
      if (column >= reel_.width) return;
      const int x = (column + 1) * cell_.width;
      // The cursor may be on any column of a wide cell: one of 2 columns at column 4 is under a
      // cursor at 4 or 5.
      const bool under_cursor = cursor_here && cursor->column >= column &&
                                cursor->column < column + columns;
      CellStyle shown = style;
      if (under_cursor && cursor->shape == text::CursorShape::kBlock) {
        shown.flags ^= text::kInverse;
      }
      // This tests `shown`, not `style`, so a plain space under a block cursor is still painted.
      if (!(shown.IsDefault() && cluster == " ")) {
        PaintCell(canvas, x, y, columns, cluster, shown);
      }
      if (under_cursor) {
        cursor_drawn = true;
        const std::uint32_t ink = InkOf(style, colors_).ink;
        if (cursor->shape == text::CursorShape::kUnderline) {
          FillRect(canvas, x, y + cell_.height - 2, x + columns * cell_.width,
                   y + cell_.height, ink);
        } else if (cursor->shape == text::CursorShape::kBar) {
          // A sixth of the cell but at least one pixel: 1 for a width of 8, 2 for 13.
          FillRect(canvas, x, y, x + std::max(1, cell_.width / 6),
                   y + cell_.height, ink);
        }
      }
    });
    if (cursor_here && !cursor_drawn) {
      // Past the row's cells: a blank of the default colours.
      const int x = (cursor->column + 1) * cell_.width;
      CellStyle blank;
      if (cursor->shape == text::CursorShape::kBlock) {
        blank.flags = text::kInverse;
        PaintCell(canvas, x, y, 1, " ", blank);
      } else if (cursor->shape == text::CursorShape::kUnderline) {
        FillRect(canvas, x, y + cell_.height - 2, x + cell_.width,
                 y + cell_.height, colors_.foreground);
      } else {
        FillRect(canvas, x, y, x + std::max(1, cell_.width / 6),
                 y + cell_.height, colors_.foreground);
      }
    }
  }
}

void FramePainter::PaintCell(Canvas& canvas, int x, int y, int columns,
                             std::string_view cluster, const CellStyle& style) {
  const Ink ink = InkOf(style, colors_);
  const int box_width = columns * cell_.width;
  // The ground has to come first, since the steps below leave pixels without coverage untouched.
  FillRect(canvas, x, y, x + box_width, y + cell_.height, ink.ground);
  const char32_t single = SingleCodePoint(cluster);
  if (text::IsCellShape(single)) {
    const int w = cell_.width;
    const int h = cell_.height;
    for (const text::CellPart& part : ShapeOf(single).parts()) {
      const int level =
          static_cast<int>(std::lround(part.coverage * kCoverageLevels));
      const std::uint32_t color = Blend(ink.ground, ink.ink, level);
      if (part.kind == text::CellPartKind::kRectangle) {
        // Edges are kept within the cell so that rounding cannot spill a shape into its
        // neighbours.
        const int x0 = std::max(0, text::EdgeInUnits(part.corners[0].x, w));
        const int y0 = std::max(0, text::EdgeInUnits(part.corners[0].y, h));
        const int x1 = std::min(w, text::EdgeInUnits(part.corners[1].x, w));
        const int y1 = std::min(h, text::EdgeInUnits(part.corners[1].y, h));
        FillRect(canvas, x + x0, y + y0, x + x1, y + y1, color);
        continue;
      }
      // Curves and slopes: the share of 4 x 4 points of each pixel inside,
      // at the nearest level.
      for (int py = 0; py < h; ++py) {
        for (int px = 0; px < w; ++px) {
          int inside = 0;
          for (int sy = 0; sy < 4; ++sy) {
            for (int sx = 0; sx < 4; ++sx) {
              // The points are the centres of a 4 by 4 grid, at 0.125, 0.375, 0.625 and 0.875 of
              // the pixel each way, scaled to fractions of the cell.
              inside += InPart(part, (px + (sx + 0.5) / 4) / w,
                               (py + (sy + 0.5) / 4) / h);
            }
          }
          // Adding 8 rounds to the nearest level: 16 points inside give kCoverageLevels, none give
          // 0, which leaves what an earlier part painted.
          const int at = (inside * kCoverageLevels + 8) / 16;
          if (at == 0) continue;
          std::uint32_t& pixel =
              canvas.pixels[static_cast<std::size_t>(y + py) * canvas.width +
                            x + px];
          // Blends from the ground, not from the pixel already there, so the result stays among
          // ReelPalette's colours even where parts overlap.
          pixel = Blend(ink.ground, ink.ink, at);
        }
      }
    }
  } else if (cluster != " ") {
    const Glyph& glyph = glyphs_.GlyphOf(cluster, GlyphStyleOf(style), columns);
    if (!glyph.empty) {
      const int width = std::min(glyph.width, canvas.width - x);
      const int height = std::min(glyph.height, canvas.height - y);
      for (int gy = 0; gy < height; ++gy) {
        std::uint32_t* line = canvas.pixels.data() +
                              static_cast<std::size_t>(y + gy) * canvas.width +
                              x;
        // Steps by the glyph's full width, not the clipped one, or the lines would shear at the
        // canvas edge.
        const std::size_t from = static_cast<std::size_t>(gy) * glyph.width;
        for (int gx = 0; gx < width; ++gx) {
          if (glyph.color) {
            const std::uint32_t p = glyph.pixels[from + gx];
            const std::uint32_t alpha = p >> 24;
            if (alpha == 0) continue;
            std::uint32_t out = 0;
            for (int shift = 0; shift <= 16; shift += 8) {
              const std::uint32_t top = (p >> shift) & 0xFF;
              const std::uint32_t below = (ink.ground >> shift) & 0xFF;
              // The glyph's channels are already multiplied by alpha, so only the ground is
              // scaled: 100 at alpha 128 over 20 gives 100 + (20 * 127 + 127) / 255 = 110. The cap
              // keeps a channel from carrying into the next.
              out |= std::min<std::uint32_t>(
                         255, top + (below * (255 - alpha) + 127) / 255)
                     << shift;
            }
            line[gx] = out;
          } else {
            // Rounds coverage of 0 to 255 to the nearest level, so 255 gives the full ink.
            const int level =
                (glyph.coverage[from + gx] * kCoverageLevels + 127) / 255;
            if (level != 0) line[gx] = Blend(ink.ground, ink.ink, level);
          }
        }
      }
    }
  }
  // The lines go over the glyph and span all the cell's columns, so they join up between
  // neighbouring cells.
  if ((style.flags & text::kUnderline) != 0) {
    FillRect(canvas, x, y + cell_.underline, x + box_width,
             y + cell_.underline + cell_.line_thickness, ink.ink);
  }
  if ((style.flags & text::kStrike) != 0) {
    FillRect(canvas, x, y + cell_.strike, x + box_width,
             y + cell_.strike + cell_.line_thickness, ink.ink);
  }
}

}  // namespace textreel::raster
