#include "converter/classic/survey.h"

#include <algorithm>

#include "converter/reading/line_parts.h"

namespace textreel {

namespace {

// Reads at most `lines_per_frame` lines into FrameStore rows 1, 2, ... as
// they are, unpadded; a row for which the file has no line keeps what it
// held. Returns how many lines it read and the longest.
SurveyResult ReadFirstFrame(LineSource& source, int lines_per_frame,
                            FrameStore& frame_store) {
  SurveyResult result;
  LineText spill;
  while (result.line_count < lines_per_frame && !source.AtEnd()) {
    ++result.line_count;
    const std::string_view line = source.NextLine(spill);
    result.frame_width =
        std::max(result.frame_width, static_cast<int>(line.size()));
    if (source.last_line_cut() && result.cut_lines++ == 0) {
      result.first_cut_line = result.line_count;
    }
    frame_store.row(static_cast<int>(result.line_count)).Assign(line);
  }
  return result;
}

// The first frame's survey with the tally of the lines after it, and the
// first frame's rows padded to the width found.
SurveyResult AddTally(SurveyResult result, const LineSource::LineTally& rest,
                      int lines_per_frame, FrameStore& frame_store) {
  result.line_count += rest.count;
  result.frame_width =
      std::max(result.frame_width, static_cast<int>(rest.longest));
  if (rest.cut > 0) {
    if (result.cut_lines == 0) {
      result.first_cut_line = result.line_count - rest.count + rest.first_cut;
    }
    result.cut_lines += rest.cut;
  }
  for (int k = 1; k <= lines_per_frame; ++k) {
    PadToWidth(frame_store.row(k),
               static_cast<std::size_t>(result.frame_width));
  }
  return result;
}

}  // namespace

SurveyResult SurveyPassInParts(LineSource& source, int lines_per_frame,
                               FrameStore& frame_store, LineMarks& marks,
                               internal::Workers& workers,
                               bool& ended_at_end_byte, int& error_number,
                               std::uint64_t least_bytes_a_part) {
  const SurveyResult first =
      ReadFirstFrame(source, lines_per_frame, frame_store);
  const RestOfLines rest = TallyRestOfLines(
      source, first.line_count, marks, &workers, nullptr, least_bytes_a_part);
  ended_at_end_byte = rest.ended_at_end_byte;
  error_number = rest.error_number;
  if (error_number != 0) return first;
  return AddTally(first, rest.lines, lines_per_frame, frame_store);
}

SurveyResult SurveyPass(LineSource& source, int lines_per_frame,
                        FrameStore& frame_store, LineMarks* marks) {
  SurveyResult result = ReadFirstFrame(source, lines_per_frame, frame_store);
  // The lines after the first frame only count, and only their length
  // matters.
  const LineSource::LineTally rest =
      source.TallyRemainingLines(marks, result.line_count);
  return AddTally(result, rest, lines_per_frame, frame_store);
}

}  // namespace textreel
