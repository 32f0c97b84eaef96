/*
 * Lays a theme's 16 colours over xterm's palette, whose entries 16 to 255 stay.
 */
#include "converter/text/theme.h"

#include <algorithm>

namespace textreel::text {

Palette ThemePalette(const Theme& theme) {
  Palette palette = XtermPalette();
  std::copy(theme.palette.begin(), theme.palette.end(), palette.begin());
  return palette;
}

}  // namespace textreel::text
