#include "converter/raster/frame_timing.h"

namespace textreel::raster {

FrameTimes TimeFrames(std::span<const int> durations, int tick, int shortest) {
  FrameTimes times;
  std::int64_t at = 0;
  for (std::size_t f = 0; f < durations.size(); ++f) {
    const std::int64_t length = std::int64_t{durations[f]} * tick;
    const std::int64_t end = at + length;
    if (length >= shortest) {
      // The first frame long enough starts the film, the time of any
      // merged before it included.
      times.frames.push_back(
          {static_cast<std::int64_t>(f), times.frames.empty() ? 0 : at, end});
    } else if (!times.frames.empty()) {
      times.frames.back().end = end;
      ++times.merged;
    } else {
      ++times.merged;
    }
    at = end;
  }
  if (times.frames.empty() && !durations.empty()) {
    times.frames.push_back({0, 0, at});
    --times.merged;
  }
  return times;
}

}  // namespace textreel::raster
