// The glyphs of a picture's cells: fonts found through fontconfig (DejaVu
// Sans Mono first, or the family asked for before it, and for a character
// neither has, a font that has it), clusters of more than one code point
// shaped by HarfBuzz, and glyphs drawn by FreeType, colour emoji included,
// each into the box of its cell.
//
// A GlyphSet belongs to one thread (FreeType's faces are not shared), and
// keeps every glyph it has drawn. Where glyphs are placed in a frame, and
// in which colours, is the frame painter's.

#ifndef TEXTREEL_CONVERTER_RASTER_GLYPHS_H_
#define TEXTREEL_CONVERTER_RASTER_GLYPHS_H_

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace textreel::raster {

enum GlyphStyle : std::uint8_t { kRegular = 0, kBold = 1, kItalic = 2 };

// A cell's size in pixels, and where its text's lines stand, in pixels
// from its top.
struct CellMetrics {
  int width = 0;
  int height = 0;
  int baseline = 0;
  // The top row of an underline and of a line through the text, and the
  // thickness of both.
  int underline = 0;
  int strike = 0;
  int line_thickness = 1;
};

// One cluster drawn into its box, `columns` cells wide and one high.
struct Glyph {
  // The box's size.
  int width = 0;
  int height = 0;
  // Where `color` is false, the share of each pixel the text's colour
  // covers, 0 to 255, row by row; else the pixels' own colours,
  // premultiplied 0xAARRGGBB.
  bool color = false;
  std::vector<std::uint8_t> coverage;
  std::vector<std::uint32_t> pixels;
  // Whether the glyph leaves every pixel of the box alone (a blank).
  bool empty = true;
};

class GlyphSet {
 public:
  // The fonts for `family` (empty for DejaVu Sans Mono alone) at
  // `pixel_size` pixels an em. Null, with `error` set, when no font is
  // found or FreeType cannot start.
  static std::unique_ptr<GlyphSet> Open(std::string_view family, int pixel_size,
                                        std::string& error);
  ~GlyphSet();
  GlyphSet(const GlyphSet&) = delete;
  GlyphSet& operator=(const GlyphSet&) = delete;

  const CellMetrics& metrics() const { return metrics_; }

  // `cluster` (UTF-8) drawn `columns` cells wide in `style` (GlyphStyle
  // bits). Valid while the set stands.
  const Glyph& GlyphOf(std::string_view cluster, int style, int columns);

 private:
  struct Face;
  GlyphSet() = default;

  // The face to draw `cluster` with in `style`: the first of the fonts
  // asked for that has its first code point, else the font fontconfig
  // finds for it (a colour font first where the cluster asks for emoji
  // presentation).
  Face* FaceFor(std::string_view cluster, int style);
  Face* FaceAt(const std::string& file, int index);
  Face* Fallback(char32_t code_point, bool color_first);
  void Draw(std::string_view cluster, Face& face, Glyph& glyph);

  struct Library;
  std::unique_ptr<Library> library_;
  int pixel_size_ = 0;
  CellMetrics metrics_;
  std::string family_;
  // The faces asked for, a style each, then fallbacks by file.
  std::array<Face*, 4> styled_{};
  std::vector<std::unique_ptr<Face>> faces_;
  std::unordered_map<std::string, Face*> faces_by_file_;
  std::unordered_map<char32_t, Face*> fallbacks_;
  // ASCII glyphs a column wide by style and byte; the rest by key.
  std::array<std::unique_ptr<Glyph>, 4 * 128> ascii_{};
  std::unordered_map<std::string, Glyph> glyphs_;
};

}  // namespace textreel::raster

#endif  // TEXTREEL_CONVERTER_RASTER_GLYPHS_H_
