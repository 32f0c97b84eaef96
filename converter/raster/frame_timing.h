// When each frame of a picture shows, in the finest steps its format
// keeps: the frames too short for a browser to show for their time merged
// into the frame before, and delays rounded from the frames' start and end
// times so that their sum keeps to the film's length.

#ifndef TEXTREEL_CONVERTER_RASTER_FRAME_TIMING_H_
#define TEXTREEL_CONVERTER_RASTER_FRAME_TIMING_H_

#include <cstdint>
#include <span>
#include <vector>

namespace textreel::raster {

// Browsers show a GIF's or a WebP's frame of 10 ms or less for 100 ms.
inline constexpr int kShortestGifFrame = 20;
inline constexpr int kShortestWebpFrame = 11;

struct ShownFrame {
  // The reel's frame, from 0.
  std::int64_t frame = 0;
  // Milliseconds from the film's start.
  std::int64_t start = 0;
  std::int64_t end = 0;
};

struct FrameTimes {
  std::vector<ShownFrame> frames;
  // The frames merged into the one before, or, for the first frames, into
  // the first one long enough.
  std::int64_t merged = 0;
};

// The frames of `durations` ticks of `tick` milliseconds each, those
// shorter than `shortest` milliseconds merged: a frame's time goes to the
// frame shown before it. A film whose every frame is too short shows its
// first for the whole film.
FrameTimes TimeFrames(std::span<const int> durations, int tick, int shortest);

// A frame's delay in `step` milliseconds: its end and its start each
// rounded to the nearest step (halves up), so that the delays of all the
// frames add up to the film's length rounded. A frame of at least twice
// the step never comes out under 2 steps.
inline std::int64_t DelayInSteps(const ShownFrame& frame, int step) {
  const auto rounded = [step](std::int64_t at) {
    return (at + step / 2) / step;
  };
  return rounded(frame.end) - rounded(frame.start);
}

}  // namespace textreel::raster

#endif  // TEXTREEL_CONVERTER_RASTER_FRAME_TIMING_H_
