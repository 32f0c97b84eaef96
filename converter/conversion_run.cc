#include "converter/conversion_run.h"

#include <algorithm>

#include "converter/frame_reader.h"

namespace textreel {

namespace {

// Ends the run on a failed pass. The file is closed, so later runs start
// from a closed file whatever happened here.
RunResult Failed(FrameReader& reader, const Status& status) {
  reader.Close();
  RunResult result;
  result.status = status;
  return result;
}

}  // namespace

RunResult ConversionRun(ConversionStorage& storage, ByteSource& frame_file,
                        std::string_view path,
                        const ConversionSettings& settings) {
  FrameStore& frame_store = storage.frame_store;
  const int lines_per_frame =
      std::clamp(settings.lines_per_frame, 1, FrameStore::kRows);

  // "DDD" is what the page shows for a file without lines: the survey puts
  // the file's first line over it whenever there is one.
  frame_store.row(1).Assign("DDD");
  for (int k = 2; k <= FrameStore::kRows; ++k) frame_store.row(k).Clear();

  FrameReader reader(frame_file, lines_per_frame);
  FrameSurvey survey;
  if (Status status = reader.Survey(path, frame_store, survey); !status.ok()) {
    return Failed(reader, status);
  }

  ChangeList& change_list = storage.change_list;
  ChangeTracker& tracker = storage.change_tracker;
  change_list.set_limits(settings.limits);
  tracker.Begin(frame_store, lines_per_frame, survey.frame_width,
                survey.frame_count, settings.mode, change_list);
  for (std::int64_t f = 1;
       f <= survey.frame_count && change_list.TakesMoreFrames(); ++f) {
    for (int r = 1; r <= lines_per_frame; ++r) {
      tracker.TrackRow(r, reader.NextRow(r));
    }
    if (!reader.status().ok()) return Failed(reader, reader.status());
    tracker.EndFrame(/*duration=*/1);
  }
  tracker.End();
  reader.Close();

  RunResult result;
  result.frame_width = survey.frame_width;
  result.line_count = survey.line_count;
  result.frame_count = survey.frame_count;
  result.frames_kept = change_list.frames_kept();
  return result;
}

}  // namespace textreel
