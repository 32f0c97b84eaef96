// What the GIF and the WebP writers share: the look a picture takes from
// the play options (font, size, colours), a painter for each thread, and
// the loop count browsers read.

#ifndef TEXTREEL_CONVERTER_RASTER_PICTURE_H_
#define TEXTREEL_CONVERTER_RASTER_PICTURE_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "converter/raster/frame_painter.h"
#include "converter/raster/glyphs.h"
#include "converter/settings.h"
#include "converter/text/play_options.h"
#include "converter/text/text_reel.h"

namespace textreel::raster {

// The cell font's size where --font-size is not given.
inline constexpr int kDefaultFontSize = 16;

// A GlyphSet and a FramePainter for each of `threads` threads.
class Painters {
 public:
  // Opens them; on failure, returns false with the reason in `error`.
  bool Open(const text::TextReel& reel, const text::PlayOptions& options,
            std::size_t threads, std::string& error);
  FramePainter& operator[](std::size_t k) { return *painters_[k]; }
  int width() const { return painters_[0]->width(); }
  int height() const { return painters_[0]->height(); }
  PictureColors colors() const { return colors_; }

 private:
  PictureColors colors_;
  std::vector<std::unique_ptr<GlyphSet>> glyphs_;
  std::vector<std::unique_ptr<FramePainter>> painters_;
};

// The family a CSS string names ("\"Fira Code\"" is Fira Code).
std::string FamilyOfCssString(std::string_view css);

// The plays a loop setting asks for: 0 forever, else at least 1.
std::int64_t Plays(const LoopSetting& loop);

}  // namespace textreel::raster

#endif  // TEXTREEL_CONVERTER_RASTER_PICTURE_H_
