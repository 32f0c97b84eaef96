// The animated SVG: a TextReel as one SVG file that plays through CSS
// animations alone, with no script, no SMIL and no reference to anything
// outside itself, so that it plays inside an <img> on a README.
//
// Frames stand in chunks of 32, each chunk shown only while one of its
// frames is due. A chunk's first frame is drawn whole, each later one whole
// or as its changes over the frame before it, whichever is smaller, and the
// frames of a chunk are layers: one step-end CSS animation a chunk counts
// its frames, and a layer shows from its frame's start until a later frame
// drawn whole covers it. Rows shown more than once are drawn once, in
// <defs>, and used. Reading the frame file is the text reader's; this file
// only spells what it is given.
//
// The writing goes in stages, each in a file of its own: the frames shown
// and the plan of what each draws (svg_plan.h), a row's spelling
// (svg_rows.h), and the definitions, layers and style (svg_document.h).
// Here they are run in turn, the spelling on the converter's threads for a
// long film, and the SVG goes to its sink in pieces as they are made.

#ifndef TEXTREEL_CONVERTER_SVG_SVG_WRITER_H_
#define TEXTREEL_CONVERTER_SVG_SVG_WRITER_H_

#include <cstdint>
#include <string>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/internal/workers.h"
#include "converter/settings.h"
#include "converter/status.h"
#include "converter/text/play_options.h"
#include "converter/text/text_reel.h"

namespace textreel::svg {

// The size past which an SVG takes Chromium more than a few seconds to
// show its first frame: it lays out the text of every frame at the start.
// (Measured in headless Chromium, tests/player/first_show_bench.mjs: 1.0
// MB of 1000-column letter rows took 5.0 s, 1.1 MB of an 80-column film
// 2.3 s, 1.8 MB of wide emoji 2.4 s; 15 MB of emoji 53 s.)
inline constexpr std::uint64_t kSvgBytesShownSoon = 1'000'000;

// The grid in the SVG's own units (px): a font of 14 px, a cell 0.6 em
// wide, a line 17 px high, and a margin around the screen.
inline constexpr int kFontSize = 14;
inline constexpr int kCellWidthTenths = 84;
inline constexpr int kLineHeight = 17;
inline constexpr int kMargin = 8;

// The SVG's text for `reel`. A reel of no frames is drawn as one blank
// frame.
// A long animation's rows are spelled on the threads of `workers` when
// given, else on the calling thread alone.
std::string SvgText(const text::TextReel& reel,
                    const text::PlayOptions& options,
                    text::WrittenFacts* facts = nullptr,
                    internal::Workers* workers = nullptr);

// Writes the SVG through `sink` at `path`, all or nothing.
Status WriteSvg(ByteSink& sink, std::string_view path,
                const text::TextReel& reel, const text::PlayOptions& options,
                text::WrittenFacts* facts = nullptr,
                internal::Workers* workers = nullptr);

}  // namespace textreel::svg

#endif  // TEXTREEL_CONVERTER_SVG_SVG_WRITER_H_
