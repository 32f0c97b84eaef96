// The player page's own files, embedded at build time from player/ by
// scripts/embed-player.cmake: the markup template, the style, the script
// (the script files joined inside one strict function) and the hashes by
// which the page's Content-Security-Policy allows exactly that style and
// that script.

#ifndef TEXTREEL_CONVERTER_PLAYER_PLAYER_ASSETS_H_
#define TEXTREEL_CONVERTER_PLAYER_PLAYER_ASSETS_H_

#include <string_view>

namespace textreel::player {

// player/player.html, with the placeholders that the page writer fills.
extern const std::string_view kPageTemplate;
extern const std::string_view kPlayerStyle;
extern const std::string_view kPlayerScript;
// "sha256-" and the base64 digest of kPlayerStyle and of kPlayerScript.
extern const std::string_view kStyleHash;
extern const std::string_view kScriptHash;

}  // namespace textreel::player

#endif  // TEXTREEL_CONVERTER_PLAYER_PLAYER_ASSETS_H_
