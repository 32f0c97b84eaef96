// Escape sequences in a line of the frame file. SGR (ESC [ ... m) sets the
// style of the cells after it, its colours resolved to RGB through the
// xterm palette; every other sequence (CSI, OSC and the other strings, ESC
// with intermediates and a final byte) is read only to be dropped and
// counted.
//
// Which bytes are text, and the cells they make, are left to the line
// decoder, which hands each ESC it meets to ReadEscapeSequence.

#ifndef TEXTREEL_CONVERTER_TEXT_SGR_H_
#define TEXTREEL_CONVERTER_TEXT_SGR_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/text/text_row.h"

namespace textreel::text {

// The RGB value (0xRRGGBB) of colour `index` (0 to 255) of the xterm
// palette: the 16 colours, the 6x6x6 cube, the 24 greys.
std::uint32_t PaletteColor(std::uint32_t index);

// The 256 colours SGR's colour numbers name, 0xRRGGBB each.
using Palette = std::array<std::uint32_t, 256>;

// The xterm palette as a table: entry n is PaletteColor(n).
const Palette& XtermPalette();

// Applies the parameters of one SGR sequence (the bytes between ESC [ and
// m: digits, ';' and ':') to `style`, as DecodeLine's contract in
// text_row.h lists them. Codes it does not show change nothing; a colour
// out of range is passed over and what follows still applies.
void ApplySgr(std::string_view parameters, CellStyle& style);

// As ApplySgr, with the colour numbers (30-37, 40-47, 90-97, 100-107 and
// 38/48 with 5;n) resolved through `palette`, for a terminal whose program
// has changed its colours.
void ApplySgr(std::string_view parameters, CellStyle& style,
              const Palette& palette);

// Reads the escape sequence whose ESC is at `start` of `line` and returns
// where the text after it begins. An SGR is applied to `style`; any other
// sequence is counted in `counts.dropped_escapes`. A sequence ends at its
// final byte, a string at BEL, ESC \ or the line end; a byte that fits
// nowhere in a sequence ends it and is text again (an ESC before it starts
// no sequence, and is dropped). Colour numbers go through `palette`.
std::size_t ReadEscapeSequence(std::string_view line, std::size_t start,
                               CellStyle& style, DecodeCounts& counts,
                               const Palette& palette = XtermPalette());

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_SGR_H_
