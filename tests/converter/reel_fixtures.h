// Small reels for the writers' tests: rows of plain text and reels made
// of them, built by hand so that a test shows exactly what a writer is
// given.

#ifndef TEXTREEL_TESTS_CONVERTER_REEL_FIXTURES_H_
#define TEXTREEL_TESTS_CONVERTER_REEL_FIXTURES_H_

#include <algorithm>
#include <cstdint>
#include <span>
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
  reel.frame_rows.Clear(height);
  const auto rows_a_frame = static_cast<std::size_t>(std::max(height, 1));
  for (std::size_t at = 0; at < frame_rows.size(); at += rows_a_frame) {
    reel.frame_rows.AddFrame(
        std::span<const std::uint32_t>(frame_rows)
            .subspan(at, std::min(rows_a_frame, frame_rows.size() - at)));
  }
  reel.durations = std::move(durations);
  return reel;
}

// A reel whose frames are each held at their own height, `frames[f]` the
// indexes of frame f's rows, shown `height` rows high.
inline text::TextReel ReelOfHeights(
    std::vector<text::TextRow> rows, int height,
    const std::vector<std::vector<std::uint32_t>>& frames,
    std::vector<int> durations) {
  text::TextReel reel = Reel(std::move(rows), height, {}, std::move(durations));
  for (const std::vector<std::uint32_t>& frame : frames) {
    reel.frame_rows.AddFrame(frame);
  }
  return reel;
}

}  // namespace textreel::testing

#endif  // TEXTREEL_TESTS_CONVERTER_REEL_FIXTURES_H_
