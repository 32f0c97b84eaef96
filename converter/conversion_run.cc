#include "converter/conversion_run.h"

#include <algorithm>
#include <array>

#include "converter/internal/byte_compare.h"

namespace textreel {

namespace {

// A line as the file held it, line end included, and the length of the
// line that it gave.
struct KnownLine {
  FixedString<kLineCapacity + 2> bytes;
  std::size_t line_length = 0;
  bool valid = false;
};

// Ends the run on a failed pass. The source is closed, so later runs start
// from a closed file whatever happened here.
RunResult Failed(FrameSource& source, const Status& status) {
  source.Close();
  RunResult result;
  result.status = status;
  return result;
}

}  // namespace

RunResult ConversionRun(ConversionStorage& storage, ByteSource& frame_file,
                        std::string_view path,
                        const ConversionSettings& settings, EncodingMode mode,
                        StreamLimits limits) {
  FrameStore& frame_store = storage.frame_store;
  ChangeList& change_list = storage.change_list;
  const int lines_per_frame =
      std::clamp(settings.lines_per_frame, 1, FrameStore::kRows);

  frame_store.row(1).Assign("DDD");
  for (int k = 2; k <= FrameStore::kRows; ++k) frame_store.row(k).Clear();

  FrameSource source(frame_file);
  if (Status status = source.Open(path); !status.ok()) {
    return Failed(source, status);
  }
  const SurveyResult survey = SurveyPass(source, lines_per_frame, frame_store);
  if (!source.status().ok()) return Failed(source, source.status());
  if (Status status = source.Rewind(); !status.ok()) {
    return Failed(source, status);
  }

  const int width = survey.frame_width;
  change_list.BeginChangeList(frame_store, lines_per_frame, width, mode,
                              limits);
  const std::int64_t frame_count = survey.line_count / lines_per_frame;
  LineText spill;
  std::string_view line;
  // Most rows of an animation are the same from one frame to the next, and
  // most of the pass is spent on them. So each row remembers its last line
  // as the file holds it, line end included; the same bytes met again get
  // the same entries as last time (none in Delta mode, where FrameStore
  // holds that line), recorded without reading them as a line or comparing
  // cells.
  std::array<KnownLine, FrameStore::kRows> known_lines;
  for (std::int64_t f = 1; f <= frame_count && !change_list.full(); ++f) {
    for (int r = 1; r <= lines_per_frame; ++r) {
      KnownLine& known = known_lines[static_cast<std::size_t>(r - 1)];
      if (known.valid && source.SkipLine(known.bytes.view())) {
        line = known.bytes.view().substr(0, known.line_length);
        if (!change_list.RepeatLine(r)) {
          known.valid = change_list.EncodeLine(r, line);
        }
        continue;
      }
      // A file that has become shorter since the survey leaves the row text
      // as it was: the line stays valid across AtEnd.
      if (source.AtEnd()) {
        change_list.EncodeLine(r, line);
        continue;
      }
      std::string_view whole_line;
      line = source.NextLine(spill, &whole_line);
      // EncodeLine pads the line to the frame width, and cuts the longer
      // lines of a file that has grown since: cells past the frame width
      // do not exist on the page.
      known.valid = change_list.EncodeLine(r, line) && !whole_line.empty() &&
                    whole_line.size() <= known.bytes.capacity();
      if (known.valid) {
        internal::CopyBytes(known.bytes.data(), whole_line.data(),
                            whole_line.size());
        known.bytes.SetSize(whole_line.size());
        known.line_length = line.size();
      }
    }
    if (!source.status().ok()) return Failed(source, source.status());
    change_list.EndFrame(f);
  }
  if (!source.status().ok()) return Failed(source, source.status());
  change_list.EndChangeList();

  if (mode == EncodingMode::kDelta) {
    // The encoder has left the last frame in FrameStore; reading the first
    // frame again puts it back. Only its lines are read: the line count and
    // the width come from the survey, so the rest of the file has nothing
    // left to give, and this pass costs a frame instead of a whole file.
    if (Status status = source.Rewind(); !status.ok()) {
      return Failed(source, status);
    }
    const SurveyResult restored =
        ReadFirstFrame(source, lines_per_frame, frame_store);
    if (!source.status().ok()) return Failed(source, source.status());
    // The rows read take the surveyed width, to which the cell indices were
    // computed, even where the file has grown wider or narrower since. A
    // row the file has no line for now keeps what it holds: the encoder's
    // row, already at that width, or, when the file was empty, "DDD".
    for (int k = 1; k <= static_cast<int>(restored.line_count); ++k) {
      frame_store.row(k).Truncate(static_cast<std::size_t>(width));
      PadToWidth(frame_store.row(k), static_cast<std::size_t>(width));
    }
  }
  source.Close();

  RunResult result;
  result.frame_width = width;
  result.line_count = survey.line_count;
  result.frame_count = frame_count;
  result.frames_kept = change_list.frames_kept();
  return result;
}

}  // namespace textreel
