#include "converter/text/cell_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

namespace textreel::text {
namespace {

// A stretch of one axis in whole units from the cell's edge: [low, high).
struct Span {
  int low = 0;
  int high = 0;
};

int Round(double value) { return static_cast<int>(std::floor(value + 0.5)); }

// The stroke `thickness` units thick whose middle is `offset` units from
// the middle of a cell `size` units long. Both edges are rounded the same
// way, so the stroke keeps its thickness and stands on the same units in
// every cell of that size.
Span Stroke(int size, int offset, int thickness) {
  const int low = Round(size / 2.0 + offset - thickness / 2.0);
  return {low, low + thickness};
}

// The edge k/8 of the way along a cell `size` units long, for the block
// elements: a lower k/8 block starts at the same unit an upper (8-k)/8
// block ends at, so the two fill the cell between them.
int Eighth(int k, int size) { return Round(k * size / 8.0); }

CellPart Rectangle(CellSize size, Span x, Span y, double coverage = 1) {
  CellPart part;
  part.kind = CellPartKind::kRectangle;
  part.corners[0] = {static_cast<double>(x.low) / size.width,
                     static_cast<double>(y.low) / size.height};
  part.corners[1] = {static_cast<double>(x.high) / size.width,
                     static_cast<double>(y.high) / size.height};
  part.coverage = coverage;
  return part;
}

void AddBlock(char32_t code_point, CellSize size, ShapeParts& shape) {
  const Span whole_x{0, size.width};
  const Span whole_y{0, size.height};
  const int middle_x = Eighth(4, size.width);
  const int middle_y = Eighth(4, size.height);
  if (code_point == 0x2580) {
    shape.Add(Rectangle(size, whole_x, {0, middle_y}));
  } else if (code_point <= 0x2588) {
    const int eighths = static_cast<int>(code_point - 0x2580);
    shape.Add(Rectangle(size, whole_x,
                        {Eighth(8 - eighths, size.height), size.height}));
  } else if (code_point <= 0x258F) {
    const int eighths = static_cast<int>(0x2590 - code_point);
    shape.Add(Rectangle(size, {0, Eighth(eighths, size.width)}, whole_y));
  } else if (code_point == 0x2590) {
    shape.Add(Rectangle(size, {middle_x, size.width}, whole_y));
  } else if (code_point <= 0x2593) {
    const double coverage = static_cast<double>(code_point - 0x2590) / 4;
    shape.Add(Rectangle(size, whole_x, whole_y, coverage));
  } else if (code_point == 0x2594) {
    shape.Add(Rectangle(size, whole_x, {0, Eighth(1, size.height)}));
  } else if (code_point == 0x2595) {
    shape.Add(Rectangle(size, {Eighth(7, size.width), size.width}, whole_y));
  } else {
    // The quadrants, U+2596 on: bits 1 upper left, 2 upper right, 4 lower
    // left, 8 lower right. A half with both quadrants is one rectangle.
    static constexpr std::uint8_t kQuadrants[] = {4, 8,  1, 13, 9,
                                                  7, 11, 2, 6,  14};
    const int quadrants = kQuadrants[code_point - 0x2596];
    const Span halves_y[] = {{0, middle_y}, {middle_y, size.height}};
    for (int half = 0; half < 2; ++half) {
      const int left = (quadrants >> (2 * half)) & 1;
      const int right = (quadrants >> (2 * half + 1)) & 1;
      if (left && right) {
        shape.Add(Rectangle(size, whole_x, halves_y[half]));
      } else if (left) {
        shape.Add(Rectangle(size, {0, middle_x}, halves_y[half]));
      } else if (right) {
        shape.Add(Rectangle(size, {middle_x, size.width}, halves_y[half]));
      }
    }
  }
}

void AddBraille(char32_t code_point, CellSize size, ShapeParts& shape) {
  // Dots 1-3 and 7 down the left column, 4-6 and 8 down the right; dot n
  // is bit n-1 of the code point's offset from U+2800. Each dot is a
  // square of whole units centred in its eighth of the cell.
  static constexpr int kColumn[8] = {0, 0, 0, 1, 1, 1, 0, 1};
  static constexpr int kRow[8] = {0, 1, 2, 0, 1, 2, 3, 3};
  const int dots = static_cast<int>(code_point - 0x2800);
  const int side =
      std::max(1, Round(std::min(size.width / 2.0, size.height / 4.0) * 0.6));
  for (int dot = 0; dot < 8; ++dot) {
    if (((dots >> dot) & 1) == 0) continue;
    const int x = Round(size.width * (2 * kColumn[dot] + 1) / 4.0 - side / 2.0);
    const int y = Round(size.height * (2 * kRow[dot] + 1) / 8.0 - side / 2.0);
    shape.Add(Rectangle(size, {x, x + side}, {y, y + side}));
  }
}

// Box drawing: the line each of a cell's four arms holds, as the
// characters' names say (LEFT, UP, RIGHT, DOWN).
enum Arm : std::uint8_t { kNone = 0, kLight = 1, kHeavy = 2, kDouble = 3 };
enum Side { kLeft = 0, kUp = 1, kRight = 2, kDown = 3 };

// The arms of U+2500 to U+257F, four digits each in the order left, up,
// right, down; "" for the dashes, the arcs and the diagonals.
constexpr std::string_view kArms[128] = {
    // U+2500
    "1010", "2020", "0101", "0202", "", "", "", "", "", "", "", "", "0011",
    "0021", "0012", "0022",
    // U+2510
    "1001", "2001", "1002", "2002", "0110", "0120", "0210", "0220", "1100",
    "2100", "1200", "2200", "0111", "0121", "0211", "0112",
    // U+2520
    "0212", "0221", "0122", "0222", "1101", "2101", "1201", "1102", "1202",
    "2201", "2102", "2202", "1011", "2011", "1021", "2021",
    // U+2530
    "1012", "2012", "1022", "2022", "1110", "2110", "1120", "2120", "1210",
    "2210", "1220", "2220", "1111", "2111", "1121", "2121",
    // U+2540
    "1211", "1112", "1212", "2211", "1221", "2112", "1122", "2221", "2122",
    "2212", "1222", "2222", "", "", "", "",
    // U+2550
    "3030", "0303", "0031", "0013", "0033", "3001", "1003", "3003", "0130",
    "0310", "0330", "3100", "1300", "3300", "0131", "0313",
    // U+2560
    "0333", "3101", "1303", "3303", "3031", "1013", "3033", "3130", "1310",
    "3330", "3131", "1313", "3333", "", "", "",
    // U+2570
    "", "", "", "", "1000", "0100", "0010", "0001", "2000", "0200", "0020",
    "0002", "1020", "0102", "2010", "0201"};

class BoxDrawing {
 public:
  explicit BoxDrawing(CellSize size)
      : size_(size), light_(LightLineUnits(size)) {}

  void AddLines(std::string_view arms, ShapeParts& shape) const {
    Arm arm[4];
    for (int side = 0; side < 4; ++side) {
      arm[side] = static_cast<Arm>(arms[side] - '0');
    }
    // The horizontal arms (left, right) cross the vertical ones (up,
    // down) and the other way round; each arm reaches from its edge into
    // the middle far enough to meet the lines across it.
    for (int side = 0; side < 4; ++side) {
      if (arm[side] == kNone) continue;
      const bool horizontal = side == kLeft || side == kRight;
      const int length = horizontal ? size_.width : size_.height;
      const int breadth = horizontal ? size_.height : size_.width;
      // +1 for an arm towards the right or down, -1 towards the left or up.
      const int direction = side >= kRight ? 1 : -1;
      const Arm before = arm[horizontal ? kUp : kLeft];
      const Arm after = arm[horizontal ? kDown : kRight];
      const auto place = [&](Span along, Span across) {
        shape.Add(horizontal ? Rectangle(size_, along, across)
                             : Rectangle(size_, across, along));
      };
      const auto from_edge = [&](int inner) {
        return direction > 0 ? Span{inner, length} : Span{0, inner};
      };
      if (arm[side] != kDouble) {
        const Span stroke = Stroke(breadth, 0, Thickness(arm[side]));
        place(from_edge(Meeting(length, direction, before, after, 0)), stroke);
        continue;
      }
      for (const int line : {-1, 1}) {
        const Span stroke = Stroke(breadth, line * light_, light_);
        place(from_edge(Meeting(length, direction, before, after, line)),
              stroke);
      }
    }
  }

  // The dashed lines: `dashes` dashes of `arm` across the cell, with half a
  // gap at each end so that a row of them keeps its rhythm.
  void AddDashes(bool horizontal, Arm arm, int dashes,
                 ShapeParts& shape) const {
    const int length = horizontal ? size_.width : size_.height;
    const int breadth = horizontal ? size_.height : size_.width;
    const Span stroke = Stroke(breadth, 0, Thickness(arm));
    for (int dash = 0; dash < dashes; ++dash) {
      const Span along{Round(length * (4.0 * dash + 1) / (4.0 * dashes)),
                       Round(length * (4.0 * dash + 3) / (4.0 * dashes))};
      shape.Add(horizontal ? Rectangle(size_, along, stroke)
                           : Rectangle(size_, stroke, along));
    }
  }

  // A rounded corner joining the middles of two edges: a quarter ring
  // around the cell's corner whose ends match the light lines there.
  void AddArc(int corner_x, int corner_y, ShapeParts& shape) const {
    const Span vertical = Stroke(size_.width, 0, light_);
    const Span horizontal = Stroke(size_.height, 0, light_);
    const auto radii = [](Span stroke, int corner, int size) {
      const double low =
          std::abs(stroke.low - corner * size) / static_cast<double>(size);
      const double high =
          std::abs(stroke.high - corner * size) / static_cast<double>(size);
      return std::pair<double, double>(std::min(low, high),
                                       std::max(low, high));
    };
    const auto [inner_x, outer_x] = radii(vertical, corner_x, size_.width);
    const auto [inner_y, outer_y] = radii(horizontal, corner_y, size_.height);
    CellPart part;
    part.kind = CellPartKind::kQuarterRing;
    part.corners[0] = {static_cast<double>(corner_x),
                       static_cast<double>(corner_y)};
    part.corners[1] = {inner_x, inner_y};
    part.corners[2] = {outer_x, outer_y};
    shape.Add(part);
  }

  // A light line from one corner of the cell to the opposite one,
  // `rising` from the bottom left to the top right, else from the top left
  // to the bottom right.
  void AddDiagonal(bool rising, ShapeParts& shape) const {
    // Half the line's width measured along a row, in fractions of the
    // cell's width, for a line `light_` units thick across its slope.
    const double w = size_.width;
    const double h = size_.height;
    const double half = light_ * std::sqrt(w * w + h * h) / (2 * h * w);
    const double top = rising ? 1 : 0;
    const double bottom = rising ? 0 : 1;
    CellPart part;
    part.kind = CellPartKind::kQuadrilateral;
    part.corners = {CellPoint{bottom - half, 1}, CellPoint{bottom + half, 1},
                    CellPoint{top + half, 0}, CellPoint{top - half, 0}};
    shape.Add(part);
  }

 private:
  int Thickness(Arm arm) const { return arm == kHeavy ? 2 * light_ : light_; }

  // The unit at which an arm's stroke ends in the middle of the cell, on
  // an axis `length` long, for an arm towards `direction` crossed by the
  // lines `before` (up or left) and `after` (down or right). `line` is
  // which of a double arm's two strokes it is (-1 the upper or left one, 1
  // the other), 0 for a single stroke.
  int Meeting(int length, int direction, Arm before, Arm after,
              int line) const {
    const Span crossing_before = Stroke(length, -light_, light_);
    const Span crossing_after = Stroke(length, light_, light_);
    // The far and near edges of the lines across, as the arm meets them.
    const auto far_edge = [&](Span low_stroke, Span high_stroke) {
      return direction > 0 ? low_stroke.low : high_stroke.high;
    };
    const auto near_edge = [&](Span low_stroke, Span high_stroke) {
      return direction > 0 ? high_stroke.low : low_stroke.high;
    };
    if (before == kDouble || after == kDouble) {
      if (line == 0) {
        // A single line across a double one reaches its far stroke.
        return far_edge(crossing_before, crossing_after);
      }
      // A double line turning into a double line: the stroke on the side
      // the crossing line comes from stops at its near stroke (the inner
      // corner), the other reaches its far stroke (the outer corner).
      const Arm on_this_side = line < 0 ? before : after;
      if (on_this_side == kDouble) {
        return near_edge(crossing_before, crossing_after);
      }
      return far_edge(crossing_before, crossing_after);
    }
    if (before == kNone && after == kNone) return Round(length / 2.0);
    // Across single lines, the arm covers the thickest of them.
    const Span crossing =
        Stroke(length, 0, std::max(Thickness(before), Thickness(after)));
    return direction > 0 ? crossing.low : crossing.high;
  }

  CellSize size_;
  int light_;
};

void AddBoxDrawing(char32_t code_point, CellSize size, ShapeParts& shape) {
  const BoxDrawing box(size);
  const std::string_view arms = kArms[code_point - 0x2500];
  if (!arms.empty()) {
    box.AddLines(arms, shape);
    return;
  }
  if (code_point >= 0x256D && code_point <= 0x2570) {
    // The arcs down and right, down and left, up and left, up and right,
    // each around the corner between the two edges it reaches.
    static constexpr int kCorners[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
    const int* corner = kCorners[code_point - 0x256D];
    box.AddArc(corner[0], corner[1], shape);
    return;
  }
  if (code_point >= 0x2571 && code_point <= 0x2573) {
    // Rising (U+2571), falling (U+2572), or both (U+2573).
    if (code_point != 0x2572) box.AddDiagonal(true, shape);
    if (code_point != 0x2571) box.AddDiagonal(false, shape);
    return;
  }
  // The rest are dashes: horizontal light, horizontal heavy, vertical
  // light, vertical heavy, in threes (U+2504), fours (U+2508) and twos
  // (U+254C).
  const int kind = static_cast<int>(code_point & 3);
  const int dashes = code_point >= 0x254C ? 2 : code_point >= 0x2508 ? 4 : 3;
  box.AddDashes(kind < 2, kind % 2 == 0 ? kLight : kHeavy, dashes, shape);
}

}  // namespace

int LightLineUnits(CellSize size) { return std::max(1, size.width / 8); }

ShapeParts ShapeOfCell(char32_t code_point, CellSize size) {
  ShapeParts shape;
  if (!IsCellShape(code_point) || size.width < 1 || size.height < 1) {
    return shape;
  }
  if (code_point >= 0x2800) {
    AddBraille(code_point, size, shape);
  } else if (code_point >= 0x2580) {
    AddBlock(code_point, size, shape);
  } else {
    AddBoxDrawing(code_point, size, shape);
  }
  return shape;
}

}  // namespace textreel::text
