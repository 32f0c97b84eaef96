// The animated GIF: a TextReel's frames drawn as pixels (frame_painter.h)
// and encoded by giflib, each frame as the rectangle that changed from the
// frame before it, its unchanged pixels transparent, in an exact palette
// (the reel's own colours for all frames where they fit in 256, else one
// a frame).
//
// Frames are drawn and encoded a few at a time on the converter's threads
// and written in order, so that no more than those few are held as pixels.
// A frame of the same pixels as the one before adds its time to it; one
// too short for browsers to show for its time (kShortestGifFrame) is shown
// as part of the frame before it, and counted in the facts'
// frames_too_short.

#ifndef TEXTREEL_CONVERTER_RASTER_GIF_WRITER_H_
#define TEXTREEL_CONVERTER_RASTER_GIF_WRITER_H_

#include <string_view>

#include "converter/byte_io.h"
#include "converter/internal/workers.h"
#include "converter/status.h"
#include "converter/text/play_options.h"
#include "converter/text/text_reel.h"

namespace textreel::raster {

// Writes the GIF through `sink` at `path`, all or nothing. --loop once
// writes no loop extension, which browsers play once; N plays are a loop
// count of N - 1 repeats; forever a count of 0.
Status WriteGif(ByteSink& sink, std::string_view path,
                const text::TextReel& reel, const text::PlayOptions& options,
                text::WrittenFacts* facts = nullptr,
                internal::Workers* workers = nullptr);

}  // namespace textreel::raster

#endif  // TEXTREEL_CONVERTER_RASTER_GIF_WRITER_H_
