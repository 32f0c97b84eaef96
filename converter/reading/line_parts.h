// The rest of a frame file's lines tallied in parts at once: each part a
// share of the file that begins at a line start, read through a source of
// its own on a thread of its own, the parts' tallies joined in order.
//
// What the lines make (a classic survey, a check of the bytes) is the
// caller's; the tally gives what LineSource::TallyRemainingLines gives, and
// marks where lines begin, so that a later pass can be split at lines too.

#ifndef TEXTREEL_CONVERTER_READING_LINE_PARTS_H_
#define TEXTREEL_CONVERTER_READING_LINE_PARTS_H_

#include <cstdint>

#include "converter/internal/workers.h"
#include "converter/reading/line_marks.h"
#include "converter/reading/line_source.h"

namespace textreel {

// What a tally of the rest of the lines found.
struct RestOfLines {
  LineTally lines;
  // The data ended at a 0x1A rather than at the end of the file.
  bool ended_at_end_byte = false;
  // A part's read failed (the source's own failures stay in its status).
  int error_number = 0;
  // The parts the data reaches, up to the one where it ends: the parts an
  // inspector's findings count for.
  std::size_t parts = 1;
};

// Tallies every line from `source`'s reading position to the end of the
// data, the lines before the position counted as `lines_before` in the
// marks. With `workers` of more than one thread, a source that knows its
// size and gives others (ByteSource::Another), and a rest of at least two
// parts of `least_bytes_a_part`, the rest is tallied in as many parts as
// the workers have threads and `source` is left where it was; otherwise
// through `source` itself, which ends at the end of the data.
// `inspector`, when given, sees the bytes of the data part by part.
RestOfLines TallyRestOfLines(LineSource& source, std::int64_t lines_before,
                             LineMarks& marks, internal::Workers* workers,
                             ByteInspector* inspector = nullptr,
                             std::uint64_t least_bytes_a_part = std::uint64_t{4}
                                                                << 20);

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_READING_LINE_PARTS_H_
