// A theme file: the colours a page shows, as a JSON object in the form an
// asciicast recording gives its theme in,
//
//   {"fg": "#d0d0d0", "bg": "#1c1c1c", "palette": "#000000:#cd0000:..."}
//
// with 8 or 16 palette colours, each "#rrggbb". With 8, colours 8 to 15
// (the bright ones) are 0 to 7 again. How a reel takes a theme is
// text/theme.h's.

#ifndef TEXTREEL_CONVERTER_RECORDING_THEME_FILE_H_
#define TEXTREEL_CONVERTER_RECORDING_THEME_FILE_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/status.h"
#include "converter/text/theme.h"

namespace textreel::recording {

// The most bytes a theme file may hold: a theme is a few hundred.
inline constexpr std::size_t kMaxThemeBytes = 64 * 1024;

// "#rrggbb" as 0xRRGGBB; nothing for any other spelling.
std::optional<std::uint32_t> HexColor(std::string_view text);

// Reads `text` as a theme into `theme`; otherwise false, and `reason` says
// what is wrong ("its palette has 5 colours; a theme has 8 or 16").
bool ReadTheme(std::string_view text, text::Theme& theme, std::string& reason);

// Reads the theme file at `path` through `bytes` into `theme`, and closes
// it. Fails when the file cannot be read, is longer than kMaxThemeBytes,
// or is no theme.
Status ReadThemeFile(ByteSource& bytes, std::string_view path,
                     text::Theme& theme);

}  // namespace textreel::recording

#endif  // TEXTREEL_CONVERTER_RECORDING_THEME_FILE_H_
