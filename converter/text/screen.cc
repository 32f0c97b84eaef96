#include "converter/text/screen.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

#include "converter/text/utf8.h"

namespace textreel::text {

namespace {

// Shapes of one code point and one column, copied in a block for a run of
// ASCII cells.
constexpr std::array<CellShape, 256> kAsciiShapes = [] {
  std::array<CellShape, 256> shapes;
  shapes.fill(CellShape{1, 1});
  return shapes;
}();

// Whether a blank of this style is one a writer's padding would give, so
// that leaving it out at the end of a row changes nothing on screen.
bool IsPlainBlankStyle(const CellStyle& style) {
  return style.background == kDefaultColor &&
         (style.flags & (kInverse | kUnderline | kStrike)) == 0;
}

}  // namespace

void CellScreen::PutAsciiCells(int row, int column, std::string_view printable,
                               const CellStyle& style) {
  for (std::size_t k = 0; k < printable.size(); ++k) {
    PutCell(row, column + static_cast<int>(k), printable.substr(k, 1), 1,
            style);
  }
}

RowBuilder::RowBuilder(TextRow& row) : row_(row) { row_.Clear(); }

void RowBuilder::PutCell([[maybe_unused]] int row, [[maybe_unused]] int column,
                         std::string_view characters, int width,
                         const CellStyle& style) {
  assert(row == 0 && column == row_.columns);
  row_.text.append(characters);
  const std::size_t code_points =
      characters.size() == 1 ? 1 : CountCodePoints(characters);
  row_.shapes.push_back({static_cast<std::uint16_t>(code_points),
                         static_cast<std::uint8_t>(width)});
  row_.columns += width;
  if (!row_.runs.empty() && row_.runs.back().style == style) {
    ++row_.runs.back().cells;
  } else {
    row_.runs.push_back({style, 1});
  }
}

void RowBuilder::PutAsciiCells([[maybe_unused]] int row,
                               [[maybe_unused]] int column,
                               std::string_view printable,
                               const CellStyle& style) {
  assert(row == 0 && column == row_.columns);
  if (printable.empty()) return;
  row_.text.append(printable);
  for (std::size_t at = 0; at < printable.size(); at += kAsciiShapes.size()) {
    const std::size_t cells =
        std::min(printable.size() - at, kAsciiShapes.size());
    row_.shapes.insert(
        row_.shapes.end(), kAsciiShapes.begin(),
        kAsciiShapes.begin() + static_cast<std::ptrdiff_t>(cells));
  }
  row_.columns += static_cast<int>(printable.size());
  AddToRuns(printable.size(), style);
}

void RowBuilder::AddToRuns(std::size_t cells, const CellStyle& style) {
  if (row_.runs.empty() || !(row_.runs.back().style == style)) {
    row_.runs.push_back({style, static_cast<std::uint32_t>(cells)});
  } else {
    row_.runs.back().cells += static_cast<std::uint32_t>(cells);
  }
}

void RowBuilder::Finish() {
  while (!row_.shapes.empty() && row_.shapes.back().code_points == 1 &&
         row_.text.back() == ' ' && IsPlainBlankStyle(row_.runs.back().style)) {
    row_.shapes.pop_back();
    row_.text.pop_back();
    row_.columns -= 1;
    if (--row_.runs.back().cells == 0) row_.runs.pop_back();
  }
}

}  // namespace textreel::text
