// A theme's colours: its default colours, and the 16 palette colours that
// SGR's colour numbers 0 to 15 name in place of xterm's.
//
// A theme colours a reel as it is read: the colour numbers of its lines and
// of its recording go through ThemePalette, while a colour given as RGB
// stays the colour given, even where it is one of xterm's 16. Reading a
// theme file is recording/theme_file.h's.

#ifndef TEXTREEL_CONVERTER_TEXT_THEME_H_
#define TEXTREEL_CONVERTER_TEXT_THEME_H_

#include <array>
#include <cstdint>

#include "converter/text/sgr.h"

namespace textreel::text {

struct Theme {
  // 0xRRGGBB each.
  std::uint32_t foreground = 0;
  std::uint32_t background = 0;
  // Colours 0 to 15 of the palette.
  std::array<std::uint32_t, 16> palette{};
};

// The 256 colours as the theme names them: its 16, then xterm's cube and
// greys.
Palette ThemePalette(const Theme& theme);

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_THEME_H_
