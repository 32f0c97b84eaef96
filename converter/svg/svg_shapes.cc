#include "converter/svg/svg_shapes.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "converter/svg/svg_writer.h"
#include "converter/text/cell_shapes.h"

namespace textreel::svg {

namespace {

using text::CellPart;
using text::CellPartKind;
using text::CellSize;
using text::EdgeInUnits;

// A cell in tenths of the SVG's unit, so that its edges fall on whole
// tenths: 8.4 by 17.
constexpr CellSize kCell{kCellWidthTenths, 10 * kLineHeight};
// The row's top, in tenths below its baseline.
constexpr int kTopTenths = -10 * kBaseline;

char32_t CodePoint(std::string_view text) {
  const auto byte = [&](std::size_t k) {
    return static_cast<char32_t>(static_cast<unsigned char>(text[k]));
  };
  return (byte(0) & 0x0F) << 12 | (byte(1) & 0x3F) << 6 | (byte(2) & 0x3F);
}

// A length or a place in tenths as a decimal, with its sign: -125 as
// "-12.5".
void AppendSignedTenths(std::string& out, std::int64_t tenths) {
  if (tenths < 0) {
    out += '-';
    tenths = -tenths;
  }
  AppendTenths(out, tenths);
}

// A pair of coordinates after a command letter or another number: a space
// between them unless the second's sign parts them.
void AppendPoint(std::string& out, std::int64_t x, std::int64_t y) {
  AppendSignedTenths(out, x);
  if (y >= 0) out += ' ';
  AppendSignedTenths(out, y);
}

// One path being spelled: the cells' class of text, a shade's opacity in
// quarters (4 for none), and the rectangle last added, kept open so that
// the next one beside it joins it.
struct ShapePath {
  int text_class = -1;
  int quarters = 4;
  std::string d;
  bool open = false;
  std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;

  void Close() {
    if (!open) return;
    d += 'M';
    AppendPoint(d, x0, y0);
    d += 'h';
    AppendSignedTenths(d, x1 - x0);
    d += 'v';
    AppendSignedTenths(d, y1 - y0);
    d += 'h';
    AppendSignedTenths(d, x0 - x1);
    d += 'z';
    open = false;
  }

  void AddRectangle(std::int64_t left, std::int64_t top, std::int64_t right,
                    std::int64_t bottom) {
    if (right <= left || bottom <= top) return;
    if (open && y0 == top && y1 == bottom && x1 == left) {
      x1 = right;
      return;
    }
    Close();
    open = true;
    x0 = left;
    y0 = top;
    x1 = right;
    y1 = bottom;
  }

  // A polygon of `points` in tenths.
  void AddPolygon(
      std::span<const std::pair<std::int64_t, std::int64_t>> points) {
    if (points.size() < 3) return;
    Close();
    d += 'M';
    AppendPoint(d, points[0].first, points[0].second);
    for (std::size_t k = 1; k < points.size(); ++k) {
      d += 'L';
      AppendPoint(d, points[k].first, points[k].second);
    }
    d += 'z';
  }
};

// The quadrilateral of a diagonal, clipped to the cell's width (it only
// reaches past the left and right edges), in tenths from the cell at
// `left`.
std::vector<std::pair<std::int64_t, std::int64_t>> ClippedQuadrilateral(
    const CellPart& part, std::int64_t left) {
  std::vector<std::pair<double, double>> points;
  for (int k = 0; k < 4; ++k) {
    points.emplace_back(part.corners[static_cast<std::size_t>(k)].x,
                        part.corners[static_cast<std::size_t>(k)].y);
  }
  // Clipped against x >= 0, then x <= 1, one edge at a time.
  for (const int side : {0, 1}) {
    std::vector<std::pair<double, double>> kept;
    const auto inside = [&](const std::pair<double, double>& p) {
      return side == 0 ? p.first >= 0 : p.first <= 1;
    };
    const double edge = side;
    for (std::size_t k = 0; k < points.size(); ++k) {
      const auto& a = points[k];
      const auto& b = points[(k + 1) % points.size()];
      if (inside(a)) kept.push_back(a);
      if (inside(a) != inside(b)) {
        const double t = (edge - a.first) / (b.first - a.first);
        kept.emplace_back(edge, a.second + t * (b.second - a.second));
      }
    }
    points.swap(kept);
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> out;
  for (const auto& [x, y] : points) {
    out.emplace_back(left + EdgeInUnits(x, kCell.width),
                     kTopTenths + EdgeInUnits(y, kCell.height));
  }
  return out;
}

// The quarter ring of a rounded corner, in tenths from the cell at `left`.
void AddQuarterRing(ShapePath& path, const CellPart& part, std::int64_t left) {
  path.Close();
  const int corner_x = part.corners[0].x > 0.5 ? 1 : 0;
  const int corner_y = part.corners[0].y > 0.5 ? 1 : 0;
  const std::int64_t x = left + corner_x * kCell.width;
  const std::int64_t y = kTopTenths + corner_y * kCell.height;
  const int sx = corner_x == 0 ? 1 : -1;
  const int sy = corner_y == 0 ? 1 : -1;
  const std::int64_t inner_x = EdgeInUnits(part.corners[1].x, kCell.width);
  const std::int64_t inner_y = EdgeInUnits(part.corners[1].y, kCell.height);
  const std::int64_t outer_x = EdgeInUnits(part.corners[2].x, kCell.width);
  const std::int64_t outer_y = EdgeInUnits(part.corners[2].y, kCell.height);
  // From the outer ring's end on the corner's row edge round to its end on
  // the column edge, then back along the inner ring.
  const char sweep = sx * sy > 0 ? '1' : '0';
  const char back = sx * sy > 0 ? '0' : '1';
  std::string& d = path.d;
  d += 'M';
  AppendPoint(d, x + sx * outer_x, y);
  d += 'A';
  AppendPoint(d, outer_x, outer_y);
  d += " 0 0 ";
  d += sweep;
  d += ' ';
  AppendPoint(d, x, y + sy * outer_y);
  d += 'L';
  AppendPoint(d, x, y + sy * inner_y);
  d += 'A';
  AppendPoint(d, inner_x, inner_y);
  d += " 0 0 ";
  d += back;
  d += ' ';
  AppendPoint(d, x + sx * inner_x, y);
  d += 'z';
}

}  // namespace

bool IsShapeCell(std::string_view text) {
  if (text.size() != 3) return false;
  const auto byte = [&](std::size_t k) {
    return static_cast<unsigned char>(text[k]);
  };
  // U+2500 to U+259F: E2 94 80 to E2 96 9F.
  return byte(0) == 0xE2 && (byte(1) == 0x94 || byte(1) == 0x95 ||
                             (byte(1) == 0x96 && byte(2) <= 0x9F));
}

int AppendShapes(std::span<const PlacedCell> cells, std::string& out) {
  std::vector<ShapePath> paths;
  for (const PlacedCell& cell : cells) {
    if (!cell.single || !IsShapeCell(cell.text)) continue;
    const text::ShapeParts shape =
        text::ShapeOfCell(CodePoint(cell.text), kCell);
    const std::int64_t left = std::int64_t{cell.column} * kCell.width;
    for (const CellPart& part : shape.parts()) {
      const int quarters =
          static_cast<int>(std::clamp(part.coverage, 0.0, 1.0) * 4 + 0.5);
      auto path =
          std::find_if(paths.begin(), paths.end(), [&](const ShapePath& held) {
            return held.text_class == cell.text_class &&
                   held.quarters == quarters;
          });
      if (path == paths.end()) {
        path = paths.insert(paths.end(), ShapePath{});
        path->text_class = cell.text_class;
        path->quarters = quarters;
      }
      switch (part.kind) {
        case CellPartKind::kRectangle:
          path->AddRectangle(
              left + EdgeInUnits(part.corners[0].x, kCell.width),
              kTopTenths + EdgeInUnits(part.corners[0].y, kCell.height),
              left + EdgeInUnits(part.corners[1].x, kCell.width),
              kTopTenths + EdgeInUnits(part.corners[1].y, kCell.height));
          break;
        case CellPartKind::kQuadrilateral:
          path->AddPolygon(ClippedQuadrilateral(part, left));
          break;
        case CellPartKind::kQuarterRing:
          AddQuarterRing(*path, part, left);
          break;
      }
    }
  }
  int elements = 0;
  for (ShapePath& path : paths) {
    path.Close();
    if (path.d.empty()) continue;
    out += "<path";
    if (path.text_class >= 0) {
      out += " class=\"s";
      AppendNumber(out, path.text_class);
      out += '"';
    }
    if (path.quarters < 4) {
      // A shade: the text's colour over the ground, as much as it covers.
      out += " fill-opacity=\"";
      out += path.quarters == 1 ? ".25" : path.quarters == 2 ? ".5" : ".75";
      out += '"';
    }
    out += " d=\"";
    out += path.d;
    out += "\"/>";
    ++elements;
  }
  return elements;
}

}  // namespace textreel::svg
