// The player page: a self-contained HTML page that plays a TextReel with
// Unicode cells, colours and a player's controls.
//
// The page is player/player.html with its placeholders filled: the style
// and the script embedded at build time, a Content-Security-Policy that
// allows exactly those two by their hashes and nothing else, the title, and
// the reel's data as gzip-compressed JSON in base64 (player/README.md
// describes that data). Reading the frame file is the text reader's; this
// file only spells what it is given.

#ifndef TEXTREEL_CONVERTER_PLAYER_PLAYER_PAGE_H_
#define TEXTREEL_CONVERTER_PLAYER_PLAYER_PAGE_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/settings.h"
#include "converter/status.h"
#include "converter/text/play_options.h"
#include "converter/text/text_reel.h"

namespace textreel::player {

// The reel's data as the page's script reads it, before compression: one
// JSON object, UTF-8. A reel of no frames is given one frame of empty rows,
// so that the page always has a frame to show.
std::string ReelJson(const text::TextReel& reel,
                     const text::PlayOptions& options);

// `text` escaped for HTML text and attribute values: & < > " ' as
// character references, every other byte as it is.
std::string HtmlEscaped(std::string_view text);

// Writes the page for `reel` through `sink` at `path`, all or nothing.
Status WritePlayerPage(ByteSink& sink, std::string_view path,
                       const text::TextReel& reel,
                       const text::PlayOptions& options,
                       text::WrittenFacts* facts = nullptr);

}  // namespace textreel::player

#endif  // TEXTREEL_CONVERTER_PLAYER_PLAYER_PAGE_H_
