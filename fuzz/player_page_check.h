// The check of a player page: the page taken apart along its template, its
// policy and title read, its data decoded from base64, decompressed and read
// as JSON by the oracles, the reel data's shape checked as player/README.md
// gives it, and its frames compared with the framing oracle's. Making the
// page is left to the conversions.

#ifndef TEXTREEL_FUZZ_PLAYER_PAGE_CHECK_H_
#define TEXTREEL_FUZZ_PLAYER_PAGE_CHECK_H_

#include <string_view>

#include "fuzz/choices.h"
#include "fuzz/conversions.h"

namespace textreel::fuzz {

// Checks the player page of `converted`, made of `frame_file` with the
// settings of `player`.
void CheckPlayerPage(std::string_view frame_file, const PlayerChoices& player,
                     const Converted& converted);

// The same reel as JSON (reel_json_check.cc): the text read by the JSON
// oracle, its shape checked as the README's section "The reel as JSON"
// gives it (every row exactly the width, each row and style once, frames
// that follow each other in time), and its frames compared with the
// framing oracle's. `player`'s format is JSON.
void CheckReelJson(std::string_view frame_file, const PlayerChoices& player,
                   const Converted& converted);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_PLAYER_PAGE_CHECK_H_
