// A size budget for an output of a reel (--max-size): which frames to keep
// so that the output takes at most so many bytes. The frames shown for the
// shortest time are merged into the frames before them, their time added,
// up to half of the frames; if the output is still too large, the
// animation is cut at its end. What an output of a reel takes is asked of
// a measure, so that the budget serves any writer; writing the output is
// the caller's.
//
// Each answer is found by bisection on how many frames are merged, then on
// how many are kept, so that a film of n frames is measured about 2 log2 n
// times, never once a frame.

#ifndef TEXTREEL_CONVERTER_SIZE_BUDGET_H_
#define TEXTREEL_CONVERTER_SIZE_BUDGET_H_

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "converter/status.h"
#include "converter/text/text_reel.h"

namespace textreel {

// The bytes an output of `reel` takes.
using MeasureReel = std::function<std::uint64_t(const text::TextReel& reel)>;

struct BudgetOutcome {
  // The frames merged into the ones before them, and the frames cut at
  // the end, of the reel as it was.
  std::int64_t merged = 0;
  std::int64_t cut = 0;
  // The size of the output of the reel as it is left.
  std::uint64_t size = 0;
  // For each frame of the reel as it was, the frame that shows it now
  // (from 0), or -1 where it was cut.
  std::vector<std::int64_t> shown_by;
};

// Leaves `reel` as the frames that fit `max_size` bytes (1 or more), as
// the header says: unchanged when its output already fits. Fails, naming
// the output `path`, with `reel` as it was, when even its first frame
// alone takes more.
Status FitReelToSize(text::TextReel& reel, std::uint64_t max_size,
                     std::string_view path, const MeasureReel& measure,
                     BudgetOutcome& outcome);

// The warning for an outcome that merged or cut frames, for an output of
// `format_name` (e.g. "the SVG") and a budget given as `max_size_text`.
std::string BudgetWarning(const BudgetOutcome& outcome, std::int64_t frames,
                          std::string_view format_name,
                          std::string_view max_size_text,
                          std::uint64_t max_size);

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_SIZE_BUDGET_H_
