// Block elements (U+2580-U+259F) and box drawing (U+2500-U+257F) in the
// SVG: drawn as paths from the cell geometry of text/cell_shapes.h, in the
// colour of the cell's text, so that blocks and lines meet their
// neighbours' across cells and rows at any scale, which a font's glyphs
// of their own heights do not. The row's text leaves such cells blank.
// Braille stays text (the first font has it, a column wide).

#ifndef TEXTREEL_CONVERTER_SVG_SVG_SHAPES_H_
#define TEXTREEL_CONVERTER_SVG_SVG_SHAPES_H_

#include <span>
#include <string>
#include <string_view>

#include "converter/svg/svg_rows.h"

namespace textreel::svg {

// Whether a cell's characters are one block element or box drawing
// character, drawn as a shape.
bool IsShapeCell(std::string_view text);

// Appends the shapes of the cells of `cells` that are shapes: one <path>
// for each class of text and shade among them, its rectangles side by
// side in a row joined into one. Appends nothing when no cell is a shape;
// returns how many elements it appended.
int AppendShapes(std::span<const PlacedCell> cells, std::string& out);

}  // namespace textreel::svg

#endif  // TEXTREEL_CONVERTER_SVG_SVG_SHAPES_H_
