// The line decoder: one line of the frame file read as cells, written
// through a CellScreen from column 0 of one of its rows. It splits the
// bytes into text and escape sequences, the text into grapheme clusters,
// and gives each cluster its width and the style in force; tabs, the column
// limit and the counts of what was replaced or dropped are its own.
//
// UTF-8 reading, clusters and widths, and escape sequences are left to
// utf8.h, cells.h and sgr.h; DecodeLine (text_row.h) is this decoder
// writing into a RowBuilder.

#ifndef TEXTREEL_CONVERTER_TEXT_LINE_DECODER_H_
#define TEXTREEL_CONVERTER_TEXT_LINE_DECODER_H_

#include <string_view>

#include "converter/text/screen.h"
#include "converter/text/sgr.h"
#include "converter/text/text_row.h"

namespace textreel::text {

// Decodes `line` (without its line end) as DecodeLine's contract says, but
// for the trimming of trailing blanks, which is a row's: writes each cell
// to `screen` on row `row`, in order from column 0, and cuts at `width`
// columns. `style` is the
// SGR state at the start of the line and is left at the state at its end;
// `counts` are added to. Returns true when cells were cut. SGR's colour
// numbers go through `palette`.
bool DecodeLineOnto(std::string_view line, TextEncoding encoding,
                    CellStyle& style, DecodeCounts& counts, CellScreen& screen,
                    int row, int width,
                    const Palette& palette = XtermPalette());

// DecodeLine (text_row.h) with SGR's colour numbers through `palette`, as
// a theme gives them.
bool DecodeLine(std::string_view line, TextEncoding encoding, CellStyle& style,
                TextRow& row, DecodeCounts& counts, const Palette& palette);

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_LINE_DECODER_H_
