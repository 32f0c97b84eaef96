// What the GIF and the WebP writers share: the look a picture takes from
// the play options (font, size, colours), a painter for each thread, and
// the loop count browsers read.

#ifndef TEXTREEL_CONVERTER_RASTER_PICTURE_H_
#define TEXTREEL_CONVERTER_RASTER_PICTURE_H_

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "converter/internal/workers.h"
#include "converter/raster/frame_painter.h"
#include "converter/raster/frame_timing.h"
#include "converter/raster/glyphs.h"
#include "converter/settings.h"
#include "converter/status.h"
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

// What a writer of pictures starts from: a painter a thread and the frames
// shown, those shorter than `shortest` milliseconds merged.
struct PictureFrames {
  std::size_t threads = 1;
  Painters painters;
  FrameTimes times;
};

// Opens `frames` for `reel`; a failure names the picture as `name` ("the
// GIF") and `path`. A reel of no frames shows one blank frame of a tick.
Status OpenPicture(const text::TextReel& reel, const text::PlayOptions& options,
                   internal::Workers* workers, int shortest,
                   std::string_view name, std::string_view path,
                   PictureFrames& frames);

// Frames 0 to `count` - 1 in rounds: each round gives each thread up to
// `per_task` frames in a row, each(k, i) for frame i on thread k, then,
// back on the calling thread, done(begin, end) for the round's frames.
template <typename Each, typename Done>
void InRounds(internal::Workers* workers, std::size_t threads,
              std::size_t per_task, std::size_t count, Each&& each,
              Done&& done) {
  const std::size_t round = threads * per_task;
  for (std::size_t begin = 0; begin < count; begin += round) {
    const std::size_t end = std::min(count, begin + round);
    const std::size_t tasks = (end - begin + per_task - 1) / per_task;
    auto task = [&](std::size_t k) {
      const std::size_t from = begin + k * per_task;
      for (std::size_t i = from; i < std::min(end, from + per_task); ++i) {
        each(k, i);
      }
    };
    if (workers != nullptr && tasks > 1) {
      workers->Run(tasks, task);
    } else {
      for (std::size_t k = 0; k < tasks; ++k) task(k);
    }
    if (!done(begin, end)) return;
  }
}

// The family a CSS string names ("\"Fira Code\"" is Fira Code).
std::string FamilyOfCssString(std::string_view css);

// The plays a loop setting asks for: 0 forever, else at least 1.
std::int64_t Plays(const LoopSetting& loop);

}  // namespace textreel::raster

#endif  // TEXTREEL_CONVERTER_RASTER_PICTURE_H_
