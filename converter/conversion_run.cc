#include "converter/conversion_run.h"

#include <algorithm>
#include <string>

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

  // "DDD" is what the page shows for a file without lines: the survey puts
  // the file's first line over it whenever there is one.
  frame_store.row(1).Assign("DDD");
  for (int k = 2; k <= FrameStore::kRows; ++k) frame_store.row(k).Clear();

  FrameReader reader(frame_file, Framing(settings));
  FrameSurvey survey;
  if (Status status = reader.Survey(path, frame_store, survey); !status.ok()) {
    return Failed(reader, status);
  }
  if (survey.frame_height > FrameStore::kRows) {
    return Failed(reader,
                  Status::Rejected("cannot convert frame file", path,
                                   "its tallest frame has " +
                                       std::to_string(survey.frame_height) +
                                       " rows; the page holds at most " +
                                       std::to_string(FrameStore::kRows)));
  }
  const int rows = static_cast<int>(survey.frame_height);

  ChangeList& change_list = storage.change_list;
  ChangeTracker& tracker = storage.change_tracker;
  change_list.set_limits(settings.limits);
  tracker.Begin(frame_store, rows, survey.frame_width, survey.frame_count,
                settings.mode, change_list);
  int ticks = 1;
  while (change_list.TakesMoreFrames() && reader.NextFrame(ticks)) {
    for (int r = 1; r <= rows; ++r) tracker.TrackRow(r, reader.NextRow(r));
    if (!reader.status().ok()) return Failed(reader, reader.status());
    tracker.EndFrame(ticks);
  }
  if (!reader.status().ok()) return Failed(reader, reader.status());
  tracker.End();
  reader.Close();

  RunResult result;
  result.frame_width = survey.frame_width;
  result.frame_height = rows;
  result.line_count = survey.line_count;
  result.frame_count = survey.frame_count;
  result.frames_kept = change_list.frames_kept();
  result.ticks = survey.ticks;
  result.ticks_kept = change_list.ticks_kept();
  result.findings = survey.findings;
  return result;
}

}  // namespace textreel
