// The classic page's survey: the frame file's lines counted, its frame
// width found (the longest line, cut at 255 bytes), and the first frame
// read into FrameStore, padded to that width.
//
// The lines after the first frame are only tallied, in parts on threads
// where the file allows (line_parts.h); how the lines make frames beyond
// the first, and what the frames change, is the frame reader's.

#ifndef TEXTREEL_CONVERTER_CLASSIC_SURVEY_H_
#define TEXTREEL_CONVERTER_CLASSIC_SURVEY_H_

#include <cstdint>

#include "converter/classic/frame_store.h"
#include "converter/internal/workers.h"
#include "converter/reading/line_marks.h"
#include "converter/reading/line_source.h"

namespace textreel {

// Reads every line from the current position: counts them, finds the frame
// width (the longest line, cut at 255 bytes), copies lines
// 1..lines_per_frame into FrameStore rows 1..lines_per_frame and pads those
// rows to the frame width.
LineTally SurveyPass(LineSource& source, int lines_per_frame,
                     FrameStore& frame_store, LineMarks* marks = nullptr);

// SurveyPass with the lines after the first frame tallied in as many parts
// as `workers` has threads, at once, and each read through a source of
// its own (ByteSource::Another), when the source knows its size and the
// file is large enough to be worth it; otherwise as SurveyPass. Parts begin
// at line starts, so each holds whole lines. Sets `ended_at_end_byte` as
// LineSource::ended_at_end_byte does; a failed read of a part sets
// `error_number` (the source's own failures stay in its status).
// Parts are at least `least_bytes_a_part` bytes.
LineTally SurveyPassInParts(LineSource& source, int lines_per_frame,
                            FrameStore& frame_store, LineMarks& marks,
                            internal::Workers& workers, bool& ended_at_end_byte,
                            int& error_number,
                            std::uint64_t least_bytes_a_part = std::uint64_t{4}
                                                               << 20);

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CLASSIC_SURVEY_H_
