// The shapes of block elements, box drawing and braille, drawn here onto a
// grid of whole units the way a writer draws them: blocks cover the share
// of the cell their names give, lines reach the cell's edges in the middle
// with the same units in every cell, so that neighbours join.

#include "converter/text/cell_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace textreel::text {
namespace {

std::uint32_t Code(char32_t code_point) { return code_point; }

// The shape drawn onto one character a unit: '#' where a part covers the
// unit fully, '.' where none does, 'o' for a part with less coverage.
// Rectangles cover the units between their rounded edges; the other parts
// cover a unit whose middle they hold.
std::vector<std::string> Draw(char32_t code_point, CellSize size) {
  std::vector<std::string> grid(size.height, std::string(size.width, '.'));
  const ShapeParts shape = ShapeOfCell(code_point, size);
  for (const CellPart& part : shape.parts()) {
    const char ink = part.coverage == 1 ? '#' : 'o';
    for (int y = 0; y < size.height; ++y) {
      for (int x = 0; x < size.width; ++x) {
        const double px = (x + 0.5) / size.width;
        const double py = (y + 0.5) / size.height;
        bool inside = false;
        if (part.kind == CellPartKind::kRectangle) {
          inside = x >= EdgeInUnits(part.corners[0].x, size.width) &&
                   x < EdgeInUnits(part.corners[1].x, size.width) &&
                   y >= EdgeInUnits(part.corners[0].y, size.height) &&
                   y < EdgeInUnits(part.corners[1].y, size.height);
        } else if (part.kind == CellPartKind::kQuadrilateral) {
          // Inside a convex polygon: on the same side of every edge.
          int sides = 0;
          for (int i = 0; i < 4; ++i) {
            const CellPoint a = part.corners[i];
            const CellPoint b = part.corners[(i + 1) % 4];
            const double cross =
                (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
            sides += cross > 0 ? 1 : -1;
          }
          inside = sides == 4 || sides == -4;
        } else {
          const CellPoint corner = part.corners[0];
          const auto distance = [&](CellPoint radii) {
            const double dx = (px - corner.x) / radii.x;
            const double dy = (py - corner.y) / radii.y;
            return dx * dx + dy * dy;
          };
          inside =
              distance(part.corners[1]) >= 1 && distance(part.corners[2]) <= 1;
        }
        if (inside) grid[y][x] = ink;
      }
    }
  }
  return grid;
}

std::string Picture(const std::vector<std::string>& grid) {
  std::string text;
  for (const std::string& row : grid) text += row + "\n";
  return text;
}

// The units of a column or a row of the grid that hold ink, as a text.
std::string Column(const std::vector<std::string>& grid, int x) {
  std::string column;
  for (const std::string& row : grid) column += row[x];
  return column;
}

const CellSize kSizes[] = {{8, 16}, {9, 19},  {10, 19},
                           {7, 15}, {16, 32}, {19, 38}};

TEST(CellShapes, BlocksCoverTheShareOfTheCellTheirNamesGive) {
  // In eighths of the cell: left, top, right, bottom of the area covered,
  // and a second area for the quadrants that need one.
  struct Area {
    int left, top, right, bottom;
  };
  struct Case {
    char32_t code_point;
    std::vector<Area> areas;
    char ink;
  };
  const Case cases[] = {
      {0x2580, {{0, 0, 8, 4}}, '#'},                // upper half
      {0x2581, {{0, 7, 8, 8}}, '#'},                // lower one eighth
      {0x2583, {{0, 5, 8, 8}}, '#'},                // lower three eighths
      {0x2584, {{0, 4, 8, 8}}, '#'},                // lower half
      {0x2587, {{0, 1, 8, 8}}, '#'},                // lower seven eighths
      {0x2588, {{0, 0, 8, 8}}, '#'},                // full block
      {0x2589, {{0, 0, 7, 8}}, '#'},                // left seven eighths
      {0x258C, {{0, 0, 4, 8}}, '#'},                // left half
      {0x258F, {{0, 0, 1, 8}}, '#'},                // left one eighth
      {0x2590, {{4, 0, 8, 8}}, '#'},                // right half
      {0x2591, {{0, 0, 8, 8}}, 'o'},                // light shade
      {0x2593, {{0, 0, 8, 8}}, 'o'},                // dark shade
      {0x2594, {{0, 0, 8, 1}}, '#'},                // upper one eighth
      {0x2595, {{7, 0, 8, 8}}, '#'},                // right one eighth
      {0x2596, {{0, 4, 4, 8}}, '#'},                // quadrant lower left
      {0x2597, {{4, 4, 8, 8}}, '#'},                // quadrant lower right
      {0x2598, {{0, 0, 4, 4}}, '#'},                // quadrant upper left
      {0x2599, {{0, 0, 4, 8}, {4, 4, 8, 8}}, '#'},  // UL, LL, LR
      {0x259A, {{0, 0, 4, 4}, {4, 4, 8, 8}}, '#'},  // UL, LR
      {0x259B, {{0, 0, 8, 4}, {0, 4, 4, 8}}, '#'},  // UL, UR, LL
      {0x259C, {{0, 0, 8, 4}, {4, 4, 8, 8}}, '#'},  // UL, UR, LR
      {0x259D, {{4, 0, 8, 4}}, '#'},                // quadrant upper right
      {0x259E, {{4, 0, 8, 4}, {0, 4, 4, 8}}, '#'},  // UR, LL
      {0x259F, {{4, 0, 8, 8}, {0, 4, 4, 8}}, '#'},  // UR, LL, LR
  };
  // A cell of 16 x 32 units has its eighths on whole units.
  const CellSize size{16, 32};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << Code(c.code_point));
    std::vector<std::string> expected(size.height,
                                      std::string(size.width, '.'));
    for (const Area& area : c.areas) {
      for (int y = area.top * 4; y < area.bottom * 4; ++y) {
        for (int x = area.left * 2; x < area.right * 2; ++x) {
          expected[y][x] = c.ink;
        }
      }
    }
    EXPECT_EQ(Picture(Draw(c.code_point, size)), Picture(expected));
  }
}

TEST(CellShapes, ShadesAreTheForegroundAtAQuarterAHalfAndThreeQuarters) {
  const double expected[] = {0.25, 0.5, 0.75};
  for (int shade = 0; shade < 3; ++shade) {
    const ShapeParts shape = ShapeOfCell(0x2591 + shade, {9, 19});
    ASSERT_EQ(shape.parts().size(), 1u);
    EXPECT_EQ(shape.parts()[0].coverage, expected[shade]);
  }
}

TEST(CellShapes, BlocksThatMakeUpACellBetweenThemFillItOnceAtAnySize) {
  // Pairs whose names say they fill the cell together: halves, and the
  // eighths beside their seven eighths.
  const char32_t pairs[][2] = {{0x2580, 0x2584}, {0x258C, 0x2590},
                               {0x2594, 0x2587}, {0x2589, 0x2595},
                               {0x2598, 0x259F}, {0x259A, 0x259E}};
  for (const CellSize size : kSizes) {
    for (const auto& pair : pairs) {
      SCOPED_TRACE(testing::Message()
                   << std::hex << "U+" << Code(pair[0]) << " U+"
                   << Code(pair[1]) << std::dec << " in " << size.width << "x"
                   << size.height);
      const std::vector<std::string> first = Draw(pair[0], size);
      const std::vector<std::string> second = Draw(pair[1], size);
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          ASSERT_NE(first[y][x] == '#', second[y][x] == '#')
              << "unit " << x << "," << y;
        }
      }
    }
  }
}

TEST(CellShapes, BoxLinesCrossEachEdgeInTheMiddleAlikeInEveryCell) {
  // Characters by what their names put on each edge: L light, H heavy, D
  // double, - nothing; left, top, right, bottom.
  struct Case {
    char32_t code_point;
    const char* edges;
  };
  const Case cases[] = {
      {0x2500, "L-L-"}, {0x2501, "H-H-"}, {0x2502, "-L-L"}, {0x2503, "-H-H"},
      {0x250C, "--LL"}, {0x250D, "--HL"}, {0x2518, "LL--"}, {0x251D, "-LHL"},
      {0x252C, "L-LL"}, {0x253C, "LLLL"}, {0x2542, "LHLH"}, {0x254B, "HHHH"},
      {0x2550, "D-D-"}, {0x2551, "-D-D"}, {0x2552, "--DL"}, {0x2553, "--LD"},
      {0x2554, "--DD"}, {0x255D, "DD--"}, {0x2560, "-DDD"}, {0x256A, "DLDL"},
      {0x256B, "LDLD"}, {0x256C, "DDDD"}, {0x2574, "L---"}, {0x257C, "L-H-"},
      {0x257F, "-H-L"}, {0x256D, "--LL"}, {0x256E, "L--L"}, {0x256F, "LL--"},
      {0x2570, "-LL-"},
  };
  for (const CellSize size : kSizes) {
    // What each kind of line leaves on a left or right edge (a column,
    // `height` long) and on a top or bottom edge (a row, `width` long):
    // taken from the plain lines, whose every column and row is the same.
    const std::vector<std::string> horizontal = Draw(0x2500, size);
    const std::vector<std::string> heavy_horizontal = Draw(0x2501, size);
    const std::vector<std::string> double_horizontal = Draw(0x2550, size);
    const std::vector<std::string> vertical = Draw(0x2502, size);
    const std::vector<std::string> heavy_vertical = Draw(0x2503, size);
    const std::vector<std::string> double_vertical = Draw(0x2551, size);
    const std::string blank_column(size.height, '.');
    const std::string blank_row(size.width, '.');
    const auto across_column = [&](char kind) {
      return kind == 'L'   ? Column(horizontal, 0)
             : kind == 'H' ? Column(heavy_horizontal, 0)
             : kind == 'D' ? Column(double_horizontal, 0)
                           : blank_column;
    };
    const auto across_row = [&](char kind) {
      return kind == 'L'   ? vertical[0]
             : kind == 'H' ? heavy_vertical[0]
             : kind == 'D' ? double_vertical[0]
                           : blank_row;
    };
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    // The plain lines: one stroke (two for a double line) in the middle,
    // the same all along the cell, heavy thicker than light.
    for (int x = 0; x < size.width; ++x) {
      ASSERT_EQ(Column(horizontal, x), Column(horizontal, 0));
      ASSERT_EQ(Column(double_horizontal, x), Column(double_horizontal, 0));
    }
    for (int y = 0; y < size.height; ++y) {
      ASSERT_EQ(vertical[y], vertical[0]);
      ASSERT_EQ(double_vertical[y], double_vertical[0]);
    }
    const auto ink = [](const std::string& units) {
      return std::count(units.begin(), units.end(), '#');
    };
    const auto middle_of_ink = [](const std::string& units) {
      const double first = units.find('#');
      const double last = units.rfind('#');
      return (first + last + 1) / 2;
    };
    EXPECT_GE(ink(Column(horizontal, 0)), 1);
    EXPECT_GT(ink(Column(heavy_horizontal, 0)), ink(Column(horizontal, 0)));
    EXPECT_EQ(ink(Column(double_horizontal, 0)),
              2 * ink(Column(horizontal, 0)));
    EXPECT_NEAR(middle_of_ink(Column(horizontal, 0)), size.height / 2.0, 1);
    EXPECT_NEAR(middle_of_ink(vertical[0]), size.width / 2.0, 1);
    EXPECT_NEAR(middle_of_ink(double_vertical[0]), size.width / 2.0, 1);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << std::hex << "U+" << Code(c.code_point));
      const std::vector<std::string> grid = Draw(c.code_point, size);
      EXPECT_EQ(Column(grid, 0), across_column(c.edges[0])) << "left";
      EXPECT_EQ(grid[0], across_row(c.edges[1])) << "top";
      EXPECT_EQ(Column(grid, size.width - 1), across_column(c.edges[2]))
          << "right";
      EXPECT_EQ(grid[size.height - 1], across_row(c.edges[3])) << "bottom";
    }
  }
}

TEST(CellShapes, BoxCornersAndCrossingsJoinTheirStrokes) {
  // In a cell of 8 x 8 units a light line is one unit thick, a heavy line
  // two, and the strokes of a double line stand one unit apart.
  struct Case {
    char32_t code_point;
    const char* picture;
  };
  const Case cases[] = {
      {0x250C,  // light down and right
       "........\n"
       "........\n"
       "........\n"
       "........\n"
       "....####\n"
       "....#...\n"
       "....#...\n"
       "....#...\n"},
      {0x253C,  // light vertical and horizontal
       "....#...\n"
       "....#...\n"
       "....#...\n"
       "....#...\n"
       "########\n"
       "....#...\n"
       "....#...\n"
       "....#...\n"},
      {0x2511,  // down light and left heavy
       "........\n"
       "........\n"
       "........\n"
       "#####...\n"
       "#####...\n"
       "....#...\n"
       "....#...\n"
       "....#...\n"},
      {0x2554,  // double down and right
       "........\n"
       "........\n"
       "........\n"
       "...#####\n"
       "...#....\n"
       "...#.###\n"
       "...#.#..\n"
       "...#.#..\n"},
      {0x2563,  // double vertical and left
       "...#.#..\n"
       "...#.#..\n"
       "...#.#..\n"
       "####.#..\n"
       ".....#..\n"
       "####.#..\n"
       "...#.#..\n"
       "...#.#..\n"},
      {0x256C,  // double vertical and horizontal
       "...#.#..\n"
       "...#.#..\n"
       "...#.#..\n"
       "####.###\n"
       "........\n"
       "####.###\n"
       "...#.#..\n"
       "...#.#..\n"},
      {0x2552,  // down single and right double
       "........\n"
       "........\n"
       "........\n"
       "....####\n"
       "....#...\n"
       "....####\n"
       "....#...\n"
       "....#...\n"},
      {0x256B,  // vertical double and horizontal single
       "...#.#..\n"
       "...#.#..\n"
       "...#.#..\n"
       "...#.#..\n"
       "########\n"
       "...#.#..\n"
       "...#.#..\n"
       "...#.#..\n"},
      {0x2505,  // heavy triple dash horizontal
       "........\n"
       "........\n"
       "........\n"
       ".#.##.#.\n"
       ".#.##.#.\n"
       "........\n"
       "........\n"
       "........\n"},
      {0x2571,  // diagonal upper right to lower left
       ".......#\n"
       "......#.\n"
       ".....#..\n"
       "....#...\n"
       "...#....\n"
       "..#.....\n"
       ".#......\n"
       "#.......\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "U+" << Code(c.code_point));
    EXPECT_EQ(Picture(Draw(c.code_point, {8, 8})), c.picture);
  }
}

TEST(CellShapes, BrailleDotsStandInTheirColumnAndRow) {
  // Dots 1, 2, 3 and 7 down the left column, 4, 5, 6 and 8 down the right.
  struct Case {
    int dot;
    int column;
    int row;
  };
  const Case cases[] = {{1, 0, 0}, {2, 0, 1}, {3, 0, 2}, {4, 1, 0},
                        {5, 1, 1}, {6, 1, 2}, {7, 0, 3}, {8, 1, 3}};
  for (const CellSize size : {CellSize{10, 19}, CellSize{16, 32}}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "dot " << c.dot << " in " << size.width
                                      << "x" << size.height);
      const std::vector<std::string> grid =
          Draw(0x2800 + (1 << (c.dot - 1)), size);
      int inked = 0;
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          if (grid[y][x] != '#') continue;
          ++inked;
          EXPECT_EQ(x * 2 / size.width, c.column) << x << "," << y;
          EXPECT_EQ(y * 4 / size.height, c.row) << x << "," << y;
        }
      }
      EXPECT_GT(inked, 0);
    }
  }
  EXPECT_TRUE(ShapeOfCell(0x2800, {10, 19}).parts().empty());
  EXPECT_EQ(ShapeOfCell(0x28FF, {10, 19}).parts().size(), 8u);
}

TEST(CellShapes, OtherCharactersHaveNoShape) {
  for (const char32_t code_point :
       {0x41u, 0x24FFu, 0x25A0u, 0x27FFu, 0x2900u}) {
    EXPECT_FALSE(IsCellShape(code_point));
    EXPECT_TRUE(ShapeOfCell(code_point, {10, 19}).parts().empty());
  }
}

}  // namespace
}  // namespace textreel::text
