#include "converter/size_budget.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace textreel {

namespace {

using text::TextReel;

// The frames of a reel as it was read, and the reel made of some of them.
class FrameChoice {
 public:
  explicit FrameChoice(TextReel& reel)
      : reel_(reel),
        rows_(reel.frame_rows),
        durations_(reel.durations),
        cursors_(reel.cursors),
        chapters_(reel.chapters) {
    // The frames after the first, shortest first, the earlier of two
    // alike first: the order they are merged in.
    order_.resize(durations_.size() > 0 ? durations_.size() - 1 : 0);
    std::iota(order_.begin(), order_.end(), std::size_t{1});
    std::stable_sort(order_.begin(), order_.end(),
                     [&](std::size_t a, std::size_t b) {
                       return durations_[a] < durations_[b];
                     });
  }

  std::size_t frames() const { return durations_.size(); }

  // Makes the reel of the frames before `kept`, the `merged` shortest of
  // all but the first merged into the frame before them, and says which
  // frame shows each.
  void Choose(std::size_t merged, std::size_t kept,
              std::vector<std::int64_t>& shown_by) {
    std::vector<char> gone(frames(), 0);
    for (std::size_t k = 0; k < merged && k < order_.size(); ++k) {
      gone[order_[k]] = 1;
    }
    reel_.frame_rows.Clear(static_cast<int>(rows_.height()));
    reel_.durations.clear();
    reel_.cursors.clear();
    reel_.chapters.clear();
    shown_by.assign(frames(), -1);
    std::size_t chapter = 0;
    for (std::size_t f = 0; f < kept; ++f) {
      if (!gone[f]) {
        reel_.frame_rows.AddFrame(rows_.frame(f));
        reel_.durations.push_back(durations_[f]);
        if (!cursors_.empty()) reel_.cursors.push_back(cursors_[f]);
      } else {
        reel_.durations.back() += durations_[f];
      }
      const auto now = static_cast<std::int64_t>(reel_.durations.size()) - 1;
      shown_by[f] = now;
      // A chapter begins where its frame is shown now, once a place.
      for (; chapter < chapters_.size() &&
             chapters_[chapter].frame <= static_cast<std::int64_t>(f);
           ++chapter) {
        if (chapters_[chapter].frame < static_cast<std::int64_t>(f)) continue;
        if (!reel_.chapters.empty() && reel_.chapters.back().frame == now) {
          continue;
        }
        reel_.chapters.push_back({now, chapters_[chapter].label});
      }
    }
  }

  // Puts the reel back as it was read.
  void Restore() {
    reel_.frame_rows = rows_;
    reel_.durations = durations_;
    reel_.cursors = cursors_;
    reel_.chapters = chapters_;
  }

 private:
  TextReel& reel_;
  const text::FrameRows rows_;
  const std::vector<int> durations_;
  const std::vector<text::FrameCursor> cursors_;
  const std::vector<text::Chapter> chapters_;
  std::vector<std::size_t> order_;
};

// The least n in [low, high] for which `fits(n)` holds, taking it to hold
// from some n on, and high where it holds for high alone; `fits(high)` is
// not asked.
template <typename Fits>
std::size_t LeastFitting(std::size_t low, std::size_t high, Fits&& fits) {
  while (low < high) {
    const std::size_t middle = low + (high - low) / 2;
    if (fits(middle)) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

}  // namespace

Status FitReelToSize(TextReel& reel, std::uint64_t max_size,
                     std::string_view path, const MeasureReel& measure,
                     BudgetOutcome& outcome) {
  outcome = BudgetOutcome{};
  const std::size_t frames = reel.durations.size();
  outcome.shown_by.resize(frames);
  std::iota(outcome.shown_by.begin(), outcome.shown_by.end(), std::int64_t{0});
  outcome.size = measure(reel);
  if (outcome.size <= max_size || frames == 0) return Status();

  FrameChoice choice(reel);
  std::vector<std::int64_t> shown_by;
  const auto size_of = [&](std::size_t merged, std::size_t kept) {
    choice.Choose(merged, kept, shown_by);
    return measure(reel);
  };
  // Merging: up to half of the frames, fewer where that fits.
  const std::size_t most_merged = frames / 2;
  std::size_t merged = most_merged;
  std::size_t kept = frames;
  if (size_of(most_merged, frames) <= max_size) {
    merged = LeastFitting(1, most_merged, [&](std::size_t m) {
      return size_of(m, frames) <= max_size;
    });
  } else {
    // Cutting: the most frames kept that fit, the first alone at least.
    if (size_of(most_merged, 1) > max_size) {
      choice.Restore();
      return Status::Rejected(
          "cannot write", path,
          "its first frame alone takes more than --max-size allows");
    }
    // The fewest frames cut, as the least count of frames left out.
    const std::size_t cut = LeastFitting(0, frames - 1, [&](std::size_t c) {
      return size_of(most_merged, frames - c) <= max_size;
    });
    kept = frames - cut;
  }
  outcome.size = size_of(merged, kept);
  outcome.shown_by = shown_by;
  outcome.cut = static_cast<std::int64_t>(frames - kept);
  // The frames merged among those kept.
  for (std::size_t f = 1; f < kept; ++f) {
    if (shown_by[f] == shown_by[f - 1]) ++outcome.merged;
  }
  return Status();
}

std::string BudgetWarning(const BudgetOutcome& outcome, std::int64_t frames,
                          std::string_view format_name,
                          std::string_view max_size_text,
                          std::uint64_t max_size) {
  std::string text = "to fit --max-size ";
  text += max_size_text;
  text += " (" + std::to_string(max_size) + " bytes), ";
  if (outcome.merged > 0) {
    text += std::to_string(outcome.merged) + " of the " +
            std::to_string(frames) +
            " frames, the shortest, were merged into the frames before them";
    if (outcome.cut > 0) text += ", and ";
  }
  if (outcome.cut > 0) {
    text += "the last " + std::to_string(outcome.cut) + " frames were cut";
  }
  text += "; ";
  text += format_name;
  text += " takes " + std::to_string(outcome.size) + " bytes";
  return text;
}

}  // namespace textreel
