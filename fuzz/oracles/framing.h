// The frame file's lines and frames as its line rules make them, worked
// out by rules written apart from the converter's reader and framer, so
// that a fault in those shows as a difference. How a page shows the frames
// is left to the output checks.

#ifndef TEXTREEL_FUZZ_ORACLES_FRAMING_H_
#define TEXTREEL_FUZZ_ORACLES_FRAMING_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace textreel::fuzz {

// The lines of `bytes`: up to the first 0x1A, ended by CR LF, CR or LF
// alone, each cut at 255 bytes; a last line without an end is a line.
std::vector<std::string> SplitLines(std::string_view bytes);

// The frames of the file as the framing makes them, worked out from its
// lines alone.
struct ExpectedReel {
  std::vector<std::vector<std::string>> frames;  // rows, unpadded
  std::vector<int> ticks;
  // The rows of the page's first frame: those of the first frame in the
  // range, whole or not; none when there is none. A whole frame without
  // rows is blank; otherwise a first frame without rows shows "DDD".
  std::vector<std::string> first_rows;
  bool first_frame_blank = false;
  std::size_t width = 0;
  int height = 1;
  std::int64_t total_ticks = 0;
};

// How the lines make frames. The fields mean what the converter's settings
// of the same names mean, but the oracle keeps a type of its own, so that
// it is written against those meanings and not against the converter.
struct FramingRules {
  // Without a separator, every lines_per_frame lines make one frame, and
  // lines left over at the end make no frame.
  int lines_per_frame = 25;
  // With one, a line equal to `separator` (as read, cut at 255 bytes) ends
  // a frame and is no row; a last frame not followed by one is a frame.
  bool separated = false;
  std::string separator;
  // The first line of each frame holds its ticks and is no row.
  bool count_line = false;
  // Lines at the start that make no frame.
  std::int64_t skip_lines = 0;
  // The frames kept, counted from 1 after framing, both included.
  std::int64_t first_frame = 1;
  std::int64_t last_frame = INT64_MAX;
};

// The frames that `rules` make of `all_lines`.
ExpectedReel FrameTheLines(const std::vector<std::string>& all_lines,
                           const FramingRules& rules);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_ORACLES_FRAMING_H_
