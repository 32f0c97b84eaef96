#include "converter/classic/conversion_run.h"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "converter/classic/frame_reader.h"
#include "converter/internal/workers.h"

namespace textreel {

Status StreamTooLong(std::string_view path, std::uint64_t most) {
  return Status::Rejected(
      "cannot convert frame file", path,
      "its page's change stream passes " + std::to_string(most) +
          " characters, the longest string browsers run a script with, so "
          "the page would not play");
}

Status OutOfMemory(std::string_view path) {
  return Status::Failure("cannot convert frame file", path, ENOMEM);
}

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

// The ranges after the first, encoded apart on the run's threads: a
// reader and a tracker of its own for each thread, a change list of its
// own for each range. A range begins with the frame before it as its
// frame 1, read and not encoded: in Delta mode the reference its first
// frame is compared with, in KeyFrame mode what primes each row's last
// changes, which the serial run would have at that point; the range's
// streams then hold exactly the entries of its frames in one reel of them
// all.
class RangeEncoder {
 public:
  RangeEncoder(std::unique_ptr<ByteSource> source,
               const ConversionSettings& settings)
      : source_(std::move(source)),
        framing_(settings),
        reader_(std::make_unique<FrameReader>(*source_, framing_)),
        tracker_(std::make_unique<ChangeTracker>()),
        reference_(std::make_unique<FrameStore>()) {}

  // Encodes frames `first` (from 2) to `first` + `count` - 1 of those the
  // survey found, against `first_frame` in KeyFrame mode, into a change
  // list that TakeList then gives, counted on the run's `meter`.
  Status Encode(std::string_view path, const FrameSurvey& survey,
                const LineMarks& marks, const FrameStore& first_frame,
                EncodingMode mode, std::int64_t first, std::int64_t count,
                StreamMeter& meter) {
    list_ = std::make_unique<ChangeList>();
    list_->set_limits(StreamLimits::kLifted);
    list_->set_meter(&meter);
    FrameSurvey part = survey;
    part.frame_count = count + 1;
    const int rows = static_cast<int>(survey.frame_height);
    const std::int64_t lines_before =
        framing_.skip_lines +
        (framing_.first_frame - 1 + first - 2) * framing_.lines_per_frame;
    Status status = reader_->Resume(path, part, lines_before, marks);
    int ticks = 1;
    if (status.ok() && reader_->NextFrame(ticks)) {
      if (mode == EncodingMode::kDelta) {
        for (int r = 1; r <= rows; ++r) {
          reference_->row(r).Assign(reader_->NextRow(r).cells.bytes());
        }
        tracker_->Begin(*reference_, rows, survey.frame_width, mode, *list_);
      } else {
        tracker_->Begin(first_frame, rows, survey.frame_width, mode, *list_);
        for (int r = 1; r <= rows; ++r)
          tracker_->TrackRow(r, reader_->NextRow(r));
      }
      // The range before holds this frame and its ticks; here it only ends.
      tracker_->EndFrame(1);
      EncodeFrames(*reader_, *tracker_, *list_, rows, count);
      list_->TellMeter();
      status = reader_->status();
    }
    reader_->Close();
    return status;
  }

  std::unique_ptr<ChangeList> TakeList() { return std::move(list_); }

 private:
  std::unique_ptr<ByteSource> source_;
  Framing framing_;
  std::unique_ptr<FrameReader> reader_;
  std::unique_ptr<ChangeTracker> tracker_;
  std::unique_ptr<ChangeList> list_;
  std::unique_ptr<FrameStore> reference_;
};

// How a run's frames are split into ranges: range k holds frames Start(k)
// to Start(k + 1) - 1, range 0 from frame 1. One range, all the frames,
// unless the run may use more than one thread, the limits are lifted and
// frames are counted in lines; then ranges of at least
// split.least_frames_a_range frames, as many as the threads or, where a
// range would pass split.most_lines_a_range lines, more.
struct RangePlan {
  RangePlan(const ConversionSettings& settings, const WorkSplit& split,
            std::int64_t frames)
      : frame_count(frames), frames_each(std::max<std::int64_t>(frames, 1)) {
    const Framing framing(settings);
    if (settings.jobs <= 1 || settings.limits != StreamLimits::kLifted ||
        framing.separated) {
      return;
    }
    const auto whole = [](std::int64_t dividend, std::int64_t divisor) {
      return (dividend + divisor - 1) / divisor;
    };
    const std::int64_t by_lines = std::max<std::int64_t>(
        split.most_lines_a_range / framing.lines_per_frame, 1);
    frames_each = std::max<std::int64_t>(
        std::max<std::int64_t>(split.least_frames_a_range, 1),
        std::min(whole(frames, settings.jobs), by_lines));
    count = std::max<std::int64_t>(whole(frames, frames_each), 1);
  }

  std::int64_t Start(std::int64_t k) const {
    return std::min(1 + k * frames_each, frame_count + 1);
  }

  std::int64_t frame_count;
  std::int64_t frames_each;
  std::int64_t count = 1;
};

// The ranges of a run handed out in turn to its threads, and joined to the
// run's change list in order as they are done (range 0 is the list's own).
// No range is handed out more than a few past the first not yet joined,
// so that a run holds the streams of a few ranges beyond the list's, not
// of all of them.
class RangeJoin {
 public:
  RangeJoin(ChangeList& list, std::int64_t count, std::size_t threads)
      : list_(list),
        lists_(static_cast<std::size_t>(count)),
        statuses_(static_cast<std::size_t>(count)),
        done_(static_cast<std::size_t>(count), false),
        most_ahead_(static_cast<std::int64_t>(threads) + 2) {}

  // The next range to encode; -1 when none is left or a range failed.
  std::int64_t Next() {
    std::unique_lock lock(mutex_);
    turn_.wait(lock, [&] {
      return failed_ || next_ >= count() || next_ < joined_ + most_ahead_;
    });
    if (failed_ || next_ >= count()) return -1;
    return next_++;
  }

  // Range k is done, its streams in `list` (for range 0, in the run's
  // list itself).
  void Done(std::int64_t k, const Status& status,
            std::unique_ptr<ChangeList> list) {
    const std::lock_guard lock(mutex_);
    const auto at = static_cast<std::size_t>(k);
    statuses_[at] = status;
    failed_ = failed_ || !status.ok();
    lists_[at] = std::move(list);
    done_[at] = true;
    while (!failed_ && joined_ < count() &&
           done_[static_cast<std::size_t>(joined_)]) {
      if (joined_ > 0) {
        list_.AppendReel(std::move(lists_[static_cast<std::size_t>(joined_)]));
      }
      ++joined_;
    }
    turn_.notify_all();
  }

  // Range k could not be done (memory ran out on its way): the run fails
  // with `status`, and the ranges waiting for it to be joined go on to
  // their end.
  void Fail(const Status& status) {
    const std::lock_guard lock(mutex_);
    if (!failed_) failure_ = status;
    failed_ = true;
    turn_.notify_all();
  }

  // The failure of the first range that failed; a success once all have
  // been joined.
  Status status() const {
    if (!failure_.ok()) return failure_;
    for (const Status& status : statuses_) {
      if (!status.ok()) return status;
    }
    return Status();
  }

 private:
  std::int64_t count() const {
    return static_cast<std::int64_t>(statuses_.size());
  }

  ChangeList& list_;
  std::vector<std::unique_ptr<ChangeList>> lists_;
  std::vector<Status> statuses_;
  std::vector<bool> done_;
  const std::int64_t most_ahead_;
  std::mutex mutex_;
  std::condition_variable turn_;
  std::int64_t next_ = 0;
  std::int64_t joined_ = 0;
  bool failed_ = false;
  Status failure_;
};

// One encoder for each thread of a run in ranges; none when the frame file
// cannot be read by more than one reader, and the run then keeps to one
// range.
std::vector<std::unique_ptr<RangeEncoder>> MakeRangeEncoders(
    ByteSource& frame_file, const ConversionSettings& settings,
    std::size_t threads) {
  std::vector<std::unique_ptr<RangeEncoder>> encoders;
  for (std::size_t k = 0; k < threads; ++k) {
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
                        const ConversionSettings& settings,
                        PageInProgress* page, const WorkSplit& split) {
  FrameStore& frame_store = storage.frame_store;

  // "DDD" is what the page shows for a file without lines: the survey puts
  // the file's first line over it whenever there is one.
  frame_store.row(1).Assign("DDD");
  for (int k = 2; k <= FrameStore::kRows; ++k) frame_store.row(k).Clear();

  // A lifted run's threads, for the survey in parts and the ranges of
  // frames; a capped run's is the calling thread alone.
  const bool lifted = settings.limits == StreamLimits::kLifted;
  internal::Workers workers(lifted ? internal::ThreadsForJobs(settings.jobs)
                                   : 1);
  FrameReader reader(frame_file, Framing(settings));
  FrameSurvey survey;
  if (Status status = reader.Survey(path, frame_store, survey, &workers,
                                    split.least_bytes_a_part);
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
  // A lifted run's streams are counted as they grow, so that a page too
  // long to play stops the run where it passes what browsers take.
  StreamMeter meter(split.most_stream_characters);
  change_list.set_limits(settings.limits);
  change_list.set_page(lifted ? page : nullptr, split.most_positions_held);
  change_list.set_meter(lifted ? &meter : nullptr);
  // A failure to begin the page is told when it is finished.
  if (lifted && page != nullptr) (void)page->Begin(frame_store, rows);
  tracker.Begin(frame_store, rows, survey.frame_width, settings.mode,
                change_list);

  RangePlan plan(settings, split, survey.frame_count);
  const auto threads = static_cast<std::size_t>(std::min<std::int64_t>(
      plan.count, static_cast<std::int64_t>(workers.size())));
  std::vector<std::unique_ptr<RangeEncoder>> encoders;
  if (plan.count > 1)
    encoders = MakeRangeEncoders(frame_file, settings, threads);
  if (encoders.empty()) {
    EncodeFrames(reader, tracker, change_list, rows, survey.frame_count);
    if (!reader.status().ok()) return Failed(reader, reader.status());
  } else {
    // Range 0 on the run's own reader and into its own list, whichever
    // thread takes it; each other range on the taking thread's encoder.
    RangeJoin join(change_list, plan.count, threads);
    workers.Run(threads, [&](std::size_t thread) {
      for (std::int64_t k = join.Next(); k >= 0; k = join.Next()) {
        try {
          if (k == 0) {
            EncodeFrames(reader, tracker, change_list, rows, plan.Start(1) - 1);
            join.Done(0, reader.status(), nullptr);
            continue;
          }
          RangeEncoder& encoder = *encoders[thread];
          const Status status = encoder.Encode(
              path, survey, reader.line_marks(), frame_store, settings.mode,
              plan.Start(k), plan.Start(k + 1) - plan.Start(k), meter);
          join.Done(k, status, encoder.TakeList());
        } catch (const std::bad_alloc&) {
          join.Fail(OutOfMemory(path));
        }
      }
    });
    if (Status status = join.status(); !status.ok()) {
      return Failed(reader, status);
    }
  }
  change_list.TellMeter();
  if (meter.passed()) {
    return Failed(reader, StreamTooLong(path, split.most_stream_characters));
  }
  // A file rewritten in place while the frames were read keeps its size,
  // which no read tells; its time of change does.
  if (Status status = frame_file.CheckUnchanged(); !status.ok()) {
    return Failed(reader, status);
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
