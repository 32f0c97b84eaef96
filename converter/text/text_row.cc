/*
 * Decodes one line into a row by running the line decoder from column 0 through a RowBuilder, with
 * xterm's colours where the caller gives no palette.
 */
#include "converter/text/text_row.h"

#include "converter/text/line_decoder.h"
#include "converter/text/screen.h"

namespace textreel::text {

bool DecodeLine(std::string_view line, TextEncoding encoding, CellStyle& style,
                TextRow& row, DecodeCounts& counts) {
  return DecodeLine(line, encoding, style, row, counts, XtermPalette());
}

bool DecodeLine(std::string_view line, TextEncoding encoding, CellStyle& style,
                TextRow& row, DecodeCounts& counts, const Palette& palette) {
  RowBuilder builder(row);
  // Held rather than returned at once, since a cut line's row must be finished too.
  const bool cut = DecodeLineOnto(line, encoding, style, counts, builder, 0,
                                  kMaxColumns, palette);
  builder.Finish();
  return cut;
}

}  // namespace textreel::text
