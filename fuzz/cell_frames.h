// What the player page's and the SVG's checks both make of the frame file:
// the data the character road reads its lines from, and the tests that
// tell when the framing oracle's frames can be compared with an output's
// row by row. Each output's own reading is left to its check.

#ifndef TEXTREEL_FUZZ_CELL_FRAMES_H_
#define TEXTREEL_FUZZ_CELL_FRAMES_H_

#include <string_view>

#include "converter/settings.h"

namespace textreel::fuzz {

// The frame file's data as the player reads its lines: up to the first
// 0x1A, without a UTF-8 byte order mark when it reads the file as UTF-8.
std::string_view PlayerLineData(std::string_view frame_file,
                                EncodingChoice encoding);

// Whether a line of `data` is longer than the 255 bytes the framing
// oracle keeps of it.
bool HasLineLongerThan255(std::string_view data);

// Only printable ASCII and line ends: each byte a cell of its own.
bool IsPlainText(std::string_view bytes);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_CELL_FRAMES_H_
