#include "converter/conversion_run.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "converter/frame_reader.h"
#include "converter/internal/at_once.h"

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

// Encodes up to `frames` of the reader's frames from its next one, rows
// 1..rows each, while the change list takes more; stops at a failed read,
// which the reader keeps.
void EncodeFrames(FrameReader& reader, ChangeTracker& tracker,
                  const ChangeList& list, int rows, std::int64_t frames) {
  int ticks = 1;
  for (std::int64_t f = 0;
       f < frames && list.TakesMoreFrames() && reader.NextFrame(ticks); ++f) {
    for (int r = 1; r <= rows; ++r) tracker.TrackRow(r, reader.NextRow(r));
    if (!reader.status().ok()) return;
    tracker.EndFrame(ticks);
  }
}

// The frames after the first range, encoded apart: a reader, a tracker and
// a change list of its own for each range, each on a thread of its own.
// A range begins with the frame before it as its frame 1, read and not
// encoded: in Delta mode the reference its first frame is compared with,
// in KeyFrame mode what primes each row's last changes, which the serial
// run would have at that point; the range's streams then hold exactly the
// entries of its frames in one reel of them all.
class RangeEncoder {
 public:
  RangeEncoder(std::unique_ptr<ByteSource> source,
               const ConversionSettings& settings)
      : source_(std::move(source)),
        framing_(settings),
        reader_(std::make_unique<FrameReader>(*source_, framing_)),
        tracker_(std::make_unique<ChangeTracker>()),
        list_(std::make_unique<ChangeList>()),
        reference_(std::make_unique<FrameStore>()) {
    list_->set_limits(StreamLimits::kLifted);
  }

  // Encodes frames `first` (from 2) to `first` + `count` - 1 of those the
  // survey found, against `first_frame` in KeyFrame mode.
  void Encode(std::string_view path, const FrameSurvey& survey,
              const LineMarks& marks, const FrameStore& first_frame,
              EncodingMode mode, std::int64_t first, std::int64_t count) {
    FrameSurvey part = survey;
    part.frame_count = count + 1;
    const int rows = static_cast<int>(survey.frame_height);
    const std::int64_t lines_before =
        framing_.skip_lines +
        (framing_.first_frame - 1 + first - 2) * framing_.lines_per_frame;
    status_ = reader_->Resume(path, part, lines_before, marks);
    int ticks = 1;
    if (status_.ok() && reader_->NextFrame(ticks)) {
      if (mode == EncodingMode::kDelta) {
        for (int r = 1; r <= rows; ++r) {
          reference_->row(r).Assign(reader_->NextRow(r).cells.bytes());
        }
        tracker_->Begin(*reference_, rows, survey.frame_width, count + 1, mode,
                        *list_);
      } else {
        tracker_->Begin(first_frame, rows, survey.frame_width, count + 1, mode,
                        *list_);
        for (int r = 1; r <= rows; ++r)
          tracker_->TrackRow(r, reader_->NextRow(r));
      }
      // The range before holds this frame and its ticks; here it only ends.
      tracker_->EndFrame(1);
      EncodeFrames(*reader_, *tracker_, *list_, rows, count);
      status_ = reader_->status();
    }
    reader_->Close();
  }

  const Status& status() const { return status_; }
  std::unique_ptr<ChangeList> TakeList() { return std::move(list_); }

 private:
  std::unique_ptr<ByteSource> source_;
  Framing framing_;
  std::unique_ptr<FrameReader> reader_;
  std::unique_ptr<ChangeTracker> tracker_;
  std::unique_ptr<ChangeList> list_;
  std::unique_ptr<FrameStore> reference_;
  Status status_;
};

// The ranges to encode apart from the first: none unless the run may use
// more than one thread, the limits are lifted, frames are counted in lines
// and the frame file can be read by more than one reader; then one a
// thread, each of at least settings.least_frames_a_range frames.
std::vector<std::unique_ptr<RangeEncoder>> MakeRangeEncoders(
    ByteSource& frame_file, const ConversionSettings& settings,
    std::int64_t frame_count) {
  std::vector<std::unique_ptr<RangeEncoder>> encoders;
  const Framing framing(settings);
  if (settings.jobs <= 1 || settings.limits != StreamLimits::kLifted ||
      framing.separated) {
    return encoders;
  }
  const std::int64_t ranges = std::min<std::int64_t>(
      settings.jobs,
      frame_count / std::max<std::int64_t>(settings.least_frames_a_range, 1));
  for (std::int64_t k = 1; k < ranges; ++k) {
    std::unique_ptr<ByteSource> source = frame_file.Another();
    if (source == nullptr) return {};
    encoders.push_back(
        std::make_unique<RangeEncoder>(std::move(source), settings));
  }
  return encoders;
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
  // A lifted run may survey in parts on its threads too.
  const int parts =
      settings.limits == StreamLimits::kLifted ? std::max(settings.jobs, 1) : 1;
  if (Status status = reader.Survey(path, frame_store, survey, parts);
      !status.ok()) {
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
  // The frames in ranges, the first here and the others each on a thread
  // of its own, or all of them here.
  std::vector<std::unique_ptr<RangeEncoder>> encoders =
      MakeRangeEncoders(frame_file, settings, survey.frame_count);
  const auto ranges = static_cast<std::int64_t>(encoders.size()) + 1;
  const auto range_start = [&](std::int64_t k) {
    return 1 + k * survey.frame_count / ranges;
  };
  internal::RunAtOnce(encoders.size() + 1, [&](std::size_t k) {
    if (k > 0) {
      const auto range = static_cast<std::int64_t>(k);
      encoders[k - 1]->Encode(path, survey, reader.line_marks(), frame_store,
                              settings.mode, range_start(range),
                              range_start(range + 1) - range_start(range));
      return;
    }
    EncodeFrames(reader, tracker, change_list, rows, range_start(1) - 1);
  });
  if (!reader.status().ok()) return Failed(reader, reader.status());
  for (const std::unique_ptr<RangeEncoder>& encoder : encoders) {
    if (!encoder->status().ok()) return Failed(reader, encoder->status());
    change_list.AppendReel(encoder->TakeList());
  }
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
