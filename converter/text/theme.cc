#include "converter/text/theme.h"

#include <vector>

#include "converter/text/sgr.h"

namespace textreel::text {

std::uint32_t ThemedColor(const Theme& theme, std::uint32_t color) {
  const Palette& xterm = XtermPalette();
  for (std::size_t n = 0; n < theme.palette.size(); ++n) {
    if (xterm[n] == color) return theme.palette[n];
  }
  return color;
}

void ApplyTheme(const Theme& theme, TextReel& reel) {
  reel.colors = {theme.foreground, theme.background};
  const auto themed = [&theme](std::uint32_t color) {
    return color == kDefaultColor ? color : ThemedColor(theme, color);
  };
  RowTable rows;
  rows.Reserve(reel.rows.size());
  std::vector<StyleRun> runs;
  for (std::uint32_t index = 1; index < reel.rows.size(); ++index) {
    const RowView row = reel.rows[index];
    runs.clear();
    for (StyleRun run : row.runs) {
      run.style.foreground = themed(run.style.foreground);
      run.style.background = themed(run.style.background);
      if (!runs.empty() && runs.back().style == run.style) {
        runs.back().cells += run.cells;
      } else {
        runs.push_back(run);
      }
    }
    // Added in order to a table that holds only its empty row, each row
    // keeps its index.
    rows.Add(RowView(row.text, row.shapes, runs, row.columns));
  }
  reel.rows = std::move(rows);
}

}  // namespace textreel::text
