// The check of an animated SVG: read as XML by the oracle, then checked for
// what makes it safe to show anywhere (only the elements the writer uses,
// no script, foreignObject or SMIL animation, no event attribute, every
// href a reference to an element of the file, a style that loads nothing)
// and its frames against the framing oracle's: no more of them than the
// frame file holds, a window one frame high, a keyframe for each frame at
// strictly later times of at most six decimals, the animation as long as
// the frame file's ticks, and, for plain text, each row drawn whole the
// line of the frame file it shows. Making the SVG is left to the
// conversions.

#ifndef TEXTREEL_FUZZ_SVG_CHECK_H_
#define TEXTREEL_FUZZ_SVG_CHECK_H_

#include <string_view>

#include "fuzz/choices.h"
#include "fuzz/conversions.h"

namespace textreel::fuzz {

// Checks the SVG of `converted`, made of `frame_file` with the settings of
// `player`.
void CheckSvg(std::string_view frame_file, const PlayerChoices& player,
              const Converted& converted);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_SVG_CHECK_H_
