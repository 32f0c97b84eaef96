#include "converter/text/text_reel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace textreel::text {
namespace {

// A row of one-column cells of `text`, in runs of the given styles and
// lengths, with `wide` making its first cell two columns wide.
TextRow MakeRow(const std::string& text, std::vector<StyleRun> runs,
                bool wide = false) {
  TextRow row;
  row.text = text;
  row.shapes.assign(text.size(), CellShape{});
  if (wide && !row.shapes.empty()) row.shapes[0].columns = 2;
  row.runs = std::move(runs);
  row.columns = static_cast<int>(text.size()) + (wide ? 1 : 0);
  return row;
}

void ExpectSameRow(RowView got, const TextRow& want) {
  EXPECT_EQ(got.text, want.text);
  EXPECT_TRUE(std::ranges::equal(got.shapes, want.shapes));
  EXPECT_TRUE(std::ranges::equal(got.runs, want.runs));
  EXPECT_EQ(got.columns, want.columns);
}

TEST(RowTable, KeepsEveryKindOfRowAsItWasGivenAlsoWhenAppended) {
  // Rows stored without shapes or runs of their own (plain cells of the
  // default style) stand among rows that store both, in both tables, so
  // that an appended row whose offsets are moved wrongly reads another
  // row's shapes or runs.
  CellStyle red;
  red.foreground = 0xcd0000;
  const std::vector<TextRow> first = {
      MakeRow("plain", {{CellStyle{}, 5}}),
      MakeRow("ab", {{red, 1}, {CellStyle{}, 1}}),
      MakeRow("wide", {{CellStyle{}, 4}}, true),
      MakeRow("red", {{red, 3}}),
  };
  const std::vector<TextRow> second = {
      MakeRow("xy", {{CellStyle{}, 1}, {red, 1}}),
      MakeRow("plain too", {{CellStyle{}, 9}}),
      MakeRow("w", {{red, 1}}, true),
      MakeRow("last", {{CellStyle{}, 4}}),
  };
  RowTable table;
  RowTable other;
  for (const TextRow& row : first) table.Add(row);
  for (const TextRow& row : second) other.Add(row);
  const std::string_view moved = other.text(1);
  const std::uint32_t offset = table.Append(std::move(other));
  // The appended rows' storage moves whole: their views stay valid.
  EXPECT_EQ(table.text(offset + 1).data(), moved.data());
  // A row added after them is read back too.
  const TextRow after = MakeRow("after", {{red, 5}}, true);
  const std::uint32_t added = table.Add(after);
  ExpectSameRow(table[added], after);
  ASSERT_EQ(table.size(), 2 + first.size() + second.size());
  EXPECT_EQ(offset, first.size());
  EXPECT_TRUE(table[0].text.empty() && table[0].shapes.empty() &&
              table[0].runs.empty());
  for (std::size_t k = 0; k < first.size(); ++k) {
    SCOPED_TRACE(first[k].text);
    ExpectSameRow(table[static_cast<std::uint32_t>(1 + k)], first[k]);
    EXPECT_EQ(table.text(static_cast<std::uint32_t>(1 + k)), first[k].text);
  }
  for (std::size_t k = 0; k < second.size(); ++k) {
    SCOPED_TRACE(second[k].text);
    ExpectSameRow(table[static_cast<std::uint32_t>(1 + k) + offset], second[k]);
  }
}

TEST(RowTable, TakesTablesAndRowsOfNothing) {
  // A table of only its empty row appended, to an empty table and to one
  // with rows, and a row of no text added: the storage they copy from
  // holds nothing and may be no storage at all (the sanitizers' build
  // tells a copy from no storage apart).
  RowTable table;
  EXPECT_EQ(table.Append(RowTable{}), 0u);
  EXPECT_EQ(table.size(), 1u);
  const TextRow row = MakeRow("ab", {{CellStyle{}, 2}});
  table.Add(row);
  EXPECT_EQ(table.Append(RowTable{}), 1u);
  EXPECT_EQ(table.size(), 2u);
  ExpectSameRow(table[1], row);
  const std::uint32_t blank = table.Add(TextRow{});
  EXPECT_TRUE(table[blank].text.empty());
  EXPECT_TRUE(table[blank].shapes.empty());
}

TEST(FrameRows, ReadsFramesOfTheirOwnHeightsPadded) {
  // Frames of two rows, none and one, shown two rows high: each frame's own
  // rows, then the empty row 0 up to the height, through operator[], the
  // iterators forwards and backwards, and frame().
  FrameRows rows(2);
  const std::vector<std::uint32_t> first = {1, 2};
  const std::vector<std::uint32_t> last = {3};
  rows.AddFrame(first);
  rows.AddFrame({});
  rows.AddFrame(last);
  const std::vector<std::uint32_t> padded = {1, 2, 0, 0, 3, 0};
  ASSERT_EQ(rows.size(), padded.size());
  EXPECT_EQ(rows.frame_count(), 3u);
  for (std::size_t at = 0; at < padded.size(); ++at) {
    SCOPED_TRACE(at);
    EXPECT_EQ(rows[at], padded[at]);
    EXPECT_EQ(*(rows.begin() + static_cast<std::ptrdiff_t>(at)), padded[at]);
  }
  EXPECT_TRUE(
      std::equal(rows.begin(), rows.end(), padded.begin(), padded.end()));
  EXPECT_EQ(std::vector<std::uint32_t>(rows.begin() + 2, rows.end()),
            std::vector<std::uint32_t>(padded.begin() + 2, padded.end()));
  std::vector<std::uint32_t> backwards;
  for (auto it = rows.end(); it != rows.begin();) backwards.push_back(*--it);
  EXPECT_TRUE(std::equal(backwards.rbegin(), backwards.rend(), padded.begin(),
                         padded.end()));
  EXPECT_TRUE(std::ranges::equal(rows.frame(0), first));
  EXPECT_TRUE(rows.frame(1).empty());
  EXPECT_TRUE(std::ranges::equal(rows.frame(2), last));
  // Frames added together read as frames added one by one.
  FrameRows together(2);
  const std::vector<std::uint32_t> sizes = {2, 0, 1};
  const std::span<std::uint32_t> place = together.AddFrames(sizes);
  ASSERT_EQ(place.size(), 3u);
  place[0] = 1;
  place[1] = 2;
  place[2] = 3;
  EXPECT_TRUE(std::equal(together.begin(), together.end(), padded.begin(),
                         padded.end()));
}

}  // namespace
}  // namespace textreel::text
