// The writers of animated pictures over a TextReel, one for the GIF
// (gif_writer.cc) and one for the WebP (webp_writer.cc): the frames drawn
// as pixels (frame_painter.h) a few at a time on the converter's threads
// and encoded in order, so that no more than those few are held as
// pixels. A frame too short for browsers to show for its time
// (frame_timing.h) is shown as part of the frame before it and counted in
// the facts' frames_too_short. Both write through `sink` at `path`, all or
// nothing.

#ifndef TEXTREEL_CONVERTER_RASTER_PICTURE_WRITERS_H_
#define TEXTREEL_CONVERTER_RASTER_PICTURE_WRITERS_H_

#include <string_view>

#include "converter/byte_io.h"
#include "converter/internal/workers.h"
#include "converter/status.h"
#include "converter/text/play_options.h"
#include "converter/text/text_reel.h"

namespace textreel::raster {

// The GIF, encoded by giflib: each frame the rectangle that changed from
// the frame before it, its unchanged pixels transparent where that is
// smaller, in an exact palette (the reel's own colours for all frames
// where they fit in 256, else one a frame); a frame of the same pixels as
// the one before adds its time to it. --loop once writes no loop
// extension, which browsers play once; N plays are a loop count of N - 1
// repeats; forever a count of 0.
Status WriteGif(ByteSink& sink, std::string_view path,
                const text::TextReel& reel, const text::PlayOptions& options,
                text::WrittenFacts* facts, internal::Workers* workers);

// The WebP, lossless, from libwebp's animation encoder, which keeps of
// each frame what changed and joins frames of the same pixels. Its loop
// count is the plays --loop asks for, 0 for forever.
Status WriteWebp(ByteSink& sink, std::string_view path,
                 const text::TextReel& reel, const text::PlayOptions& options,
                 text::WrittenFacts* facts, internal::Workers* workers);

}  // namespace textreel::raster

#endif  // TEXTREEL_CONVERTER_RASTER_PICTURE_WRITERS_H_
