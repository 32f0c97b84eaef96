#include "converter/classic/survey.h"

#include <algorithm>

#include "converter/reading/line_parts.h"

namespace textreel {

namespace {

// Reads at most `lines_per_frame` lines into FrameStore rows 1, 2, ... as
// they are, unpadded; a row for which the file has no line keeps what it
// held. Returns how many lines it read and the longest.
LineTally ReadFirstFrame(LineSource& source, int lines_per_frame,
                         FrameStore& frame_store) {
  LineTally result;
  LineText spill;
  while (result.count < lines_per_frame && !source.AtEnd()) {
    ++result.count;
    const std::string_view line = source.NextLine(spill);
    result.longest = std::max(result.longest, line.size());
    if (source.last_line_cut() && result.cut++ == 0) {
      result.first_cut = result.count;
    }
    frame_store.row(static_cast<int>(result.count)).Assign(line);
  }
  return result;
}

// The first frame's survey with the tally of the lines after it, and the
// first frame's rows padded to the width found.
LineTally AddTally(LineTally result, const LineTally& rest, int lines_per_frame,
                   FrameStore& frame_store) {
  result.count += rest.count;
  result.longest = std::max(result.longest, rest.longest);
  if (rest.cut > 0) {
    if (result.cut == 0) {
      result.first_cut = result.count - rest.count + rest.first_cut;
    }
    result.cut += rest.cut;
  }
  for (int k = 1; k <= lines_per_frame; ++k) {
    PadToWidth(frame_store.row(k), result.longest);
  }
  return result;
}

}  // namespace

LineTally SurveyPassInParts(LineSource& source, int lines_per_frame,
                            FrameStore& frame_store, LineMarks& marks,
                            internal::Workers& workers, bool& ended_at_end_byte,
                            int& error_number,
                            std::uint64_t least_bytes_a_part) {
  const LineTally first = ReadFirstFrame(source, lines_per_frame, frame_store);
  const RestOfLines rest = TallyRestOfLines(
      source, first.count, marks, &workers, nullptr, least_bytes_a_part);
  ended_at_end_byte = rest.ended_at_end_byte;
  error_number = rest.error_number;
  if (error_number != 0) return first;
  return AddTally(first, rest.lines, lines_per_frame, frame_store);
}

LineTally SurveyPass(LineSource& source, int lines_per_frame,
                     FrameStore& frame_store, LineMarks* marks) {
  LineTally result = ReadFirstFrame(source, lines_per_frame, frame_store);
  // The lines after the first frame only count, and only their length
  // matters.
  const LineTally rest = source.TallyRemainingLines(marks, result.count);
  return AddTally(result, rest, lines_per_frame, frame_store);
}

}  // namespace textreel
