// The check of a classic page: its shape line by line (29 + rows per frame
// lines ending CR LF, the Name block, the two streams, the player's script
// lines), the streams paired, closed and within their limits, and, by
// playing the streams tick by tick the way the page's script does, the
// frames of the frame file, each for its ticks, so that an encoding fault
// shows as a wrong frame. What the frames should be is the framing
// oracle's; making the page is left to the conversions.

#ifndef TEXTREEL_FUZZ_CLASSIC_PAGE_CHECK_H_
#define TEXTREEL_FUZZ_CLASSIC_PAGE_CHECK_H_

#include <string_view>

#include "fuzz/choices.h"
#include "fuzz/conversions.h"
#include "fuzz/oracles/framing.h"

namespace textreel::fuzz {

// Checks the classic page of `converted` against `reel`, the frames of
// `frame_file` as the framing oracle made them. `frame_file` is the file as
// the survey pass saw it.
void CheckClassicPage(std::string_view frame_file, const Choices& choices,
                      const ExpectedReel& reel, const Converted& converted);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_CLASSIC_PAGE_CHECK_H_
