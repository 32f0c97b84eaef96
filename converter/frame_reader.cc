/*
 * Reads the frame file in two passes: Survey counts and measures the lines, then rewinds, and
 * ReadRow supplies the rows that NextRow could not match against their remembered lines.
 */
#include "converter/frame_reader.h"

#include <algorithm>

#include "converter/internal/byte_compare.h"

namespace textreel {

// The clamp keeps the divisor in Survey above zero and row indexes within known_lines_.
FrameReader::FrameReader(ByteSource& bytes, int lines_per_frame)
    : source_(bytes),
      lines_per_frame_(std::clamp(lines_per_frame, 1, FrameStore::kRows)) {}

Status FrameReader::Survey(std::string_view path, FrameStore& first_frame,
                           FrameSurvey& survey) {
  survey = FrameSurvey{};
  for (KnownLine& known : known_lines_) known.valid = false;
  line_ = {};
  if (Status status = source_.Open(path); !status.ok()) return status;
  const SurveyResult result =
      SurveyPass(source_, lines_per_frame_, first_frame);
  if (!source_.status().ok()) return source_.status();
  survey.line_count = result.line_count;
  survey.frame_width = result.frame_width;
  // A partial last frame is dropped: 7 lines at 3 per frame give 2.
  survey.frame_count = result.line_count / lines_per_frame_;
  return source_.Rewind();
}

RowRead FrameReader::ReadRow(KnownLine& known) {
  known.valid = false;
  // A file that has become shorter since the survey leaves the row as the
  // last line read: the line stays valid across AtEnd.
  if (source_.AtEnd()) return {CellRow(line_), false};
  std::string_view whole_line;
  line_ = source_.NextLine(spill_, &whole_line);
  // Empty when the line ran across a buffer refill or ended without a line end; the row then stays
  // invalid and is read in full next time.
  if (!whole_line.empty() && whole_line.size() <= known.bytes.capacity()) {
    internal::CopyBytes(known.bytes.data(), whole_line.data(),
                        whole_line.size());
    known.bytes.SetSize(whole_line.size());
    // For "abc" plus CR LF, 5 bytes are kept but cells is 3.
    known.cells = line_.size();
    known.valid = true;
  }
  return {CellRow(line_), false};
}

}  // namespace textreel
