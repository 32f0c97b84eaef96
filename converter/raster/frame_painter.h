// A frame of a TextReel as pixels: every cell at its column on a grid of
// the glyph set's cell size, a cell's padding around the screen in the
// ground colour, block elements, box drawing and braille drawn from their
// shapes (text/cell_shapes.h), glyphs from the GlyphSet, and the frame's
// cursor.
//
// A glyph's anti-aliased edge is drawn at one of a few levels between its
// ground and its ink (kCoverageLevels), so that a frame holds few colours
// for each pair and a palette of 256 keeps them exactly. Encoding the
// pixels is the writers'.

#ifndef TEXTREEL_CONVERTER_RASTER_FRAME_PAINTER_H_
#define TEXTREEL_CONVERTER_RASTER_FRAME_PAINTER_H_

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "converter/raster/glyphs.h"
#include "converter/text/cell_shapes.h"
#include "converter/text/play_options.h"
#include "converter/text/text_reel.h"

namespace textreel::raster {

// The colours of the cells of the default colours, 0xRRGGBB.
struct PictureColors {
  std::uint32_t foreground = 0;
  std::uint32_t background = 0;
};

// Pixels row by row, 0xRRGGBB each.
struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

// The reel's own default colours where it names them, else the scheme's:
// the dark one for kAuto, as a picture cannot ask the system.
PictureColors ColorsFor(const text::TextReel& reel, text::ColorScheme scheme);

// The levels an edge is drawn at, from the ground (0) to the ink (this).
inline constexpr int kCoverageLevels = 4;

// The colour `level` of kCoverageLevels of the way from `ground` to `ink`,
// each channel rounded; Blend(a, b, l) is Blend(b, a, kCoverageLevels - l).
inline std::uint32_t Blend(std::uint32_t ground, std::uint32_t ink, int level) {
  std::uint32_t blended = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const std::uint32_t g = (ground >> shift) & 0xFF;
    const std::uint32_t i = (ink >> shift) & 0xFF;
    const std::uint32_t channel =
        (g * (kCoverageLevels - level) + i * level + kCoverageLevels / 2) /
        kCoverageLevels;
    blended |= channel << shift;
  }
  return blended;
}

// The colours every frame of `reel` is drawn in but for colour glyphs
// (emoji): each style's ground and ink and the levels between them,
// sorted; none when they are more than `most`.
std::optional<std::vector<std::uint32_t>> ReelPalette(
    const text::TextReel& reel, PictureColors colors, std::size_t most);

class FramePainter {
 public:
  FramePainter(const text::TextReel& reel, PictureColors colors,
               GlyphSet& glyphs);

  // The picture's size in pixels: the screen and a cell's padding on each
  // side.
  int width() const { return width_; }
  int height() const { return height_; }
  const CellMetrics& cell() const { return cell_; }

  // Draws frame `frame` (from 0) onto `canvas`, sized to the picture.
  void Paint(std::int64_t frame, Canvas& canvas);

 private:
  void PaintCell(Canvas& canvas, int x, int y, int columns,
                 std::string_view cluster, const text::CellStyle& style);
  const text::ShapeParts& ShapeOf(char32_t code_point);

  const text::TextReel& reel_;
  PictureColors colors_;
  GlyphSet& glyphs_;
  CellMetrics cell_;
  int width_ = 0;
  int height_ = 0;
  // The shapes of U+2500-U+259F and U+2800-U+28FF, made as first drawn.
  std::array<std::unique_ptr<text::ShapeParts>, 0xA0 + 0x100> shapes_{};
};

}  // namespace textreel::raster

#endif  // TEXTREEL_CONVERTER_RASTER_FRAME_PAINTER_H_
