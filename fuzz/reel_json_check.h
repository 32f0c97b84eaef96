// The check of the reel as JSON: the text read by the JSON oracle, its
// shape checked as the README's section "The reel as JSON" gives it (every
// row exactly the width, each row and style once, frames that follow each
// other in time), and its frames compared with the framing oracle's.
// Making the JSON is left to the conversions.

#ifndef TEXTREEL_FUZZ_REEL_JSON_CHECK_H_
#define TEXTREEL_FUZZ_REEL_JSON_CHECK_H_

#include <string_view>

#include "fuzz/choices.h"
#include "fuzz/conversions.h"

namespace textreel::fuzz {

// Checks the JSON of `converted`, made of `frame_file` with the settings of
// `player` (its format set to JSON).
void CheckReelJson(std::string_view frame_file, const PlayerChoices& player,
                   const Converted& converted);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_REEL_JSON_CHECK_H_
