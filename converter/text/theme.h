// A theme's colours and how a reel takes them: its default colours, and
// the 16 palette colours its cells show in place of xterm's.
//
// Cells hold their colours resolved to RGB through the xterm palette, so a
// theme recolours the cells whose colour is one of xterm's 16; reading a
// theme file is recording/theme_file.h's.

#ifndef TEXTREEL_CONVERTER_TEXT_THEME_H_
#define TEXTREEL_CONVERTER_TEXT_THEME_H_

#include <array>
#include <cstdint>

#include "converter/text/text_reel.h"

namespace textreel::text {

struct Theme {
  // 0xRRGGBB each.
  std::uint32_t foreground = 0;
  std::uint32_t background = 0;
  // Colours 0 to 15 of the palette.
  std::array<std::uint32_t, 16> palette{};
};

// The theme's colour for `color`: palette[n] where `color` is xterm's
// colour n (0 to 15), else `color`. Where two of xterm's 16 are one RGB
// value, the lower number is taken.
std::uint32_t ThemedColor(const Theme& theme, std::uint32_t color);

// Gives `reel` the theme's default colours, and each of its cells the
// theme's colour for its own (ThemedColor). Row indexes stay as they are;
// runs that the recolouring makes alike are joined.
void ApplyTheme(const Theme& theme, TextReel& reel);

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_THEME_H_
