// The line splitter and the framer: the header lines skipped, the rest cut
// into frames by count or at separators, their count lines read, the
// frame range kept.

#include "fuzz/oracles/framing.h"

#include <algorithm>

namespace textreel::fuzz {
namespace {

// The ticks a count line stands for: digits with blanks or tabs around
// them, more than 0; anything else stands for 1. At most 10000.
int CountLineTicks(const std::string& line) {
  const std::size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos) return 1;
  const std::size_t end = line.find_last_not_of(" \t") + 1;
  std::int64_t value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (line[i] < '0' || line[i] > '9') return 1;
    value = std::min<std::int64_t>(value * 10 + (line[i] - '0'), 1000000);
  }
  return value == 0 ? 1
                    : static_cast<int>(std::min<std::int64_t>(value, 10000));
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view bytes) {
  const std::size_t end_of_data = std::min(bytes.find('\x1A'), bytes.size());
  const std::string_view data = bytes.substr(0, end_of_data);
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t stop = i;
    while (stop < data.size() && data[stop] != '\r' && data[stop] != '\n') {
      ++stop;
    }
    lines.emplace_back(data.substr(i, std::min<std::size_t>(stop - i, 255)));
    i = stop;
    if (i < data.size() && data[i] == '\r') {
      ++i;
      if (i < data.size() && data[i] == '\n') ++i;
    } else if (i < data.size()) {
      ++i;  // a line feed alone
    }
  }
  return lines;
}

ExpectedReel FrameTheLines(const std::vector<std::string>& all_lines,
                           const FramingRules& rules) {
  ExpectedReel reel;
  const std::size_t skip = std::min<std::size_t>(
      static_cast<std::size_t>(rules.skip_lines), all_lines.size());
  const std::vector<std::string> lines(all_lines.begin() + skip,
                                       all_lines.end());
  // Groups of lines, count line included; `whole` says whether a group is
  // a frame or the incomplete rest.
  std::vector<std::vector<std::string>> groups;
  std::vector<bool> whole;
  if (rules.separated) {
    std::vector<std::string> group;
    bool open = false;
    for (const std::string& line : lines) {
      if (line == rules.separator) {
        groups.push_back(group);
        whole.push_back(true);
        group.clear();
        open = false;
      } else {
        group.push_back(line);
        open = true;
      }
    }
    if (open) {
      groups.push_back(group);
      whole.push_back(true);
    }
  } else {
    const auto per = static_cast<std::size_t>(rules.lines_per_frame);
    for (std::size_t i = 0; i < lines.size(); i += per) {
      const std::size_t end = std::min(lines.size(), i + per);
      groups.emplace_back(lines.begin() + i, lines.begin() + end);
      whole.push_back(end - i == per);
    }
  }
  std::size_t tallest = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto number = static_cast<std::int64_t>(g + 1);
    if (number < rules.first_frame || number > rules.last_frame) continue;
    std::vector<std::string> rows = groups[g];
    int ticks = 1;
    if (rules.count_line && !rows.empty()) {
      ticks = CountLineTicks(rows.front());
      rows.erase(rows.begin());
    }
    for (const std::string& row : rows)
      reel.width = std::max(reel.width, row.size());
    if (number == rules.first_frame) {
      reel.first_rows = rows;
      reel.first_frame_blank = rows.empty() && whole[g];
    }
    if (!whole[g]) continue;
    tallest = std::max(tallest, rows.size());
    reel.frames.push_back(rows);
    reel.ticks.push_back(ticks);
    reel.total_ticks += ticks;
  }
  reel.height = rules.separated
                    ? static_cast<int>(std::max<std::size_t>(tallest, 1))
                    : rules.lines_per_frame - (rules.count_line ? 1 : 0);
  return reel;
}

}  // namespace textreel::fuzz
