// Small reels for the writers' tests: rows of plain text and reels made
// of them, built by hand so that a test shows exactly what a writer is
// given.

#ifndef TEXTREEL_TESTS_CONVERTER_REEL_FIXTURES_H_
#define TEXTREEL_TESTS_CONVERTER_REEL_FIXTURES_H_

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "converter/text/text_reel.h"
#include "converter/text/text_row.h"

namespace textreel::testing {

// A row of `text`, each byte a one-column cell of the plain style.
inline text::TextRow Plain(std::string text) {
  text::TextRow row;
  row.shapes.assign(text.size(), text::CellShape{});
  row.runs.push_back(
      {text::CellStyle{}, static_cast<std::uint32_t>(text.size())});
  row.columns = static_cast<int>(text.size());
  row.text = std::move(text);
  return row;
}

// A reel of `height` rows a frame whose frames are the given indexes into
// `rows` (rows[0] being the empty row, put before them).
inline text::TextReel Reel(std::vector<text::TextRow> rows, int height,
                           std::vector<std::uint32_t> frame_rows,
                           std::vector<int> durations) {
  text::TextReel reel;
  for (const text::TextRow& row : rows) {
    reel.rows.Add(row);
    reel.width = std::max(reel.width, row.columns);
  }
  reel.height = height;
  reel.frame_rows = std::move(frame_rows);
  reel.durations = std::move(durations);
  return reel;
}

}  // namespace textreel::testing

#endif  // TEXTREEL_TESTS_CONVERTER_REEL_FIXTURES_H_
