// The reel as JSON, for other tools to read: every frame with its start and
// duration in milliseconds and its rows of cells (text, width, colours and
// attributes), each frame's cursor where the reel has one, and the
// chapters. The README's section "The reel as JSON" describes the format.
//
// Each distinct row is written once, in the order the frames first use
// it, padded with blank cells to the reel's width, and a frame lists its
// rows by their index; each distinct style is written once and a cell
// names it by index. Reading the frame file is the text reader's; this
// file only spells what it is given, in pieces of about a megabyte as it
// goes, never the whole text held.

#ifndef TEXTREEL_CONVERTER_JSON_REEL_JSON_H_
#define TEXTREEL_CONVERTER_JSON_REEL_JSON_H_

#include <string>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/internal/workers.h"
#include "converter/status.h"
#include "converter/text/play_options.h"
#include "converter/text/text_reel.h"

namespace textreel::json {

// The JSON text for `reel`, whole. `options` give the title and the
// milliseconds of a tick; the others are the pages' and are not used.
std::string ReelJsonText(const text::TextReel& reel,
                         const text::PlayOptions& options);

// Writes the JSON text through `sink` at `path`, all or nothing. `workers`
// is taken for the writers' one signature and not used.
Status WriteReelJson(ByteSink& sink, std::string_view path,
                     const text::TextReel& reel,
                     const text::PlayOptions& options,
                     text::WrittenFacts* facts = nullptr,
                     internal::Workers* workers = nullptr);

}  // namespace textreel::json

#endif  // TEXTREEL_CONVERTER_JSON_REEL_JSON_H_
