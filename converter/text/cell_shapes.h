// The characters a writer draws as shapes instead of glyphs: block elements
// (U+2580-U+259F), box drawing (U+2500-U+257F) and braille (U+2800-U+28FF),
// each as a few parts placed in fractions of its cell.
//
// Fonts draw these with their own metrics, which leave gaps or overlaps
// between cells; drawn from this geometry, a cell's lines and blocks meet
// its neighbours' at the shared edge. Turning the parts into pixels, or
// into SVG elements, is the writer's.
//
// The geometry is made for one cell size in whole units (pixels for a
// picture, user units for an SVG): every edge inside the cell falls on a
// whole unit, so a writer that places an edge at `fraction * size`,
// rounded to the nearest unit (EdgeInUnits), gets the same edges in every
// cell of that size. A line through the middle of a cell therefore meets
// the same line of the next cell, or of the next row, without a seam.

#ifndef TEXTREEL_CONVERTER_TEXT_CELL_SHAPES_H_
#define TEXTREEL_CONVERTER_TEXT_CELL_SHAPES_H_

#include <array>
#include <cmath>
#include <span>

namespace textreel::text {

enum class CellPartKind {
  // The rectangle from `corners[0]` (top left) to `corners[1]` (bottom
  // right).
  kRectangle,
  // The quadrilateral `corners[0]` to `corners[3]` in order, for the
  // diagonals; it reaches past the cell's edges by half a line, and a
  // writer clips it to the cell.
  kQuadrilateral,
  // The quarter of an elliptic ring around the cell's corner `corners[0]`
  // (each coordinate 0 or 1) that lies inside the cell: the points whose
  // distance from that corner, measured in the ellipse of radii
  // `corners[1]` (x and y), is at least 1, and in the ellipse of radii
  // `corners[2]` at most 1. The rounded corners of box drawing.
  kQuarterRing,
};

// A point in fractions of the cell: (0, 0) is its top left corner, (1, 1)
// its bottom right.
struct CellPoint {
  double x = 0;
  double y = 0;
};

struct CellPart {
  CellPartKind kind = CellPartKind::kRectangle;
  std::array<CellPoint, 4> corners{};
  // The share of the part's area the foreground covers: 1 for all but the
  // shades (U+2591-U+2593: 1/4, 1/2 and 3/4), which a writer draws as the
  // foreground at that opacity over the cell's ground.
  double coverage = 1;
};

// A cell's size in the units a writer draws in whole (at least 1 each).
struct CellSize {
  int width = 0;
  int height = 0;
};

// The parts of one character's shape, at most kMaxParts.
class ShapeParts {
 public:
  static constexpr int kMaxParts = 16;

  std::span<const CellPart> parts() const {
    return std::span<const CellPart>(parts_.data(), count_);
  }
  void Add(const CellPart& part) {
    if (count_ < kMaxParts) parts_[count_++] = part;
  }

 private:
  std::array<CellPart, kMaxParts> parts_{};
  std::size_t count_ = 0;
};

// Whether `code_point` is drawn as a shape: U+2500-U+259F and
// U+2800-U+28FF. U+2800, the blank braille pattern, is a shape of no parts.
inline bool IsCellShape(char32_t code_point) {
  return (code_point >= 0x2500 && code_point <= 0x259F) ||
         (code_point >= 0x2800 && code_point <= 0x28FF);
}

// The whole units from the cell's edge at which an edge at `fraction`
// stands, for a cell `size` units long: the nearest whole unit.
inline int EdgeInUnits(double fraction, int size) {
  return static_cast<int>(std::floor(fraction * size + 0.5));
}

// The thickness of a light line in a cell of `size`, in whole units: an
// eighth of the cell's width, at least 1. A heavy line is twice as thick;
// a double line is two light lines with a light line's gap between them.
int LightLineUnits(CellSize size);

// The shape of `code_point` in a cell of `size`; no parts where
// IsCellShape is false. Lines through the middle of the cell are centred
// on the same units in every cell of `size`, and reach its edges.
ShapeParts ShapeOfCell(char32_t code_point, CellSize size);

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_CELL_SHAPES_H_
