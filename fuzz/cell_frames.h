// What the player page's and the SVG's checks both make of the frame file:
// the frames the framing oracle works out from the data the character road
// reads its lines from, and the tests that tell when those frames can be
// compared with an output's row by row. Each output's own reading is left
// to its check.

#ifndef TEXTREEL_FUZZ_CELL_FRAMES_H_
#define TEXTREEL_FUZZ_CELL_FRAMES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/settings.h"
#include "fuzz/oracles/framing.h"

namespace textreel::fuzz {

// The frame file's data as the player reads its lines: up to the first
// 0x1A, without a UTF-8 byte order mark when it reads the file as UTF-8.
std::string_view PlayerLineData(std::string_view frame_file,
                                EncodingChoice encoding);

// The frames the player page and the SVG should show of a frame file.
struct CellFrames {
  // The bytes the lines are read from, as PlayerLineData gives them.
  std::string_view data;
  // The framing oracle's frames of `data`, each of at most as many rows as
  // the player keeps. A file of no frames is written as one frame of empty
  // rows, shown for one tick.
  ExpectedReel reel;
  // The frames of the file itself, that one not counted.
  std::size_t frames_in_file = 0;
  // The rows of every frame: the oracle's height, at most as many as the
  // player keeps.
  std::int64_t height = 0;
};

// The frames of `frame_file` read and framed as `settings` say.
CellFrames ExpectedCellFrames(std::string_view frame_file,
                              const ConversionSettings& settings);

// Makes each of `frames` `height` rows, empty ones added below, and cuts
// each row's trailing blanks, which the outputs leave out; returns the
// length of the longest row.
std::size_t TrimToShownRows(std::vector<std::vector<std::string>>& frames,
                            std::int64_t height);

// Whether a line of `data` is longer than the 255 bytes the framing
// oracle keeps of it.
bool HasLineLongerThan255(std::string_view data);

// Only printable ASCII and line ends: each byte a cell of its own.
bool IsPlainText(std::string_view bytes);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_CELL_FRAMES_H_
