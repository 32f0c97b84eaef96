// The checks of a character reel played through the terminal, from a
// recording or a frame file: every frame as tall as the screen it was
// taken on and no row wider, the cursor on that screen, durations of at
// least one tick, chapters in order and on frames, and the JSON writer's
// text of the reel read back by the JSON oracle and agreeing with the
// reel. Playing the input is left to the recording target.

#ifndef TEXTREEL_FUZZ_RECORDING_REEL_CHECK_H_
#define TEXTREEL_FUZZ_RECORDING_REEL_CHECK_H_

#include <cstddef>
#include <vector>

#include "converter/text/text_reel.h"

namespace textreel::fuzz {

// A screen's size.
struct ScreenSize {
  int columns = 0;
  int rows = 0;
};

// Checks `reel`, whose frame f was taken on a screen of `screens[f]`; each
// frame has a cursor where `cursors`. `chapters` is the number of markers
// the input gave.
void CheckTerminalReel(const text::TextReel& reel,
                       const std::vector<ScreenSize>& screens, bool cursors,
                       std::size_t chapters);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_RECORDING_REEL_CHECK_H_
