// The animated WebP: a TextReel's frames drawn as pixels (frame_painter.h)
// and given to libwebp's animation encoder, lossless, which keeps of each
// frame what changed and joins frames of the same pixels.
//
// Frames are drawn a few at a time on the converter's threads and handed
// to the encoder in order, so that no more than those few are held as
// pixels. A frame too short for browsers to show for its time
// (kShortestWebpFrame) is shown as part of the frame before it, and
// counted in the facts' frames_too_short.

#ifndef TEXTREEL_CONVERTER_RASTER_WEBP_WRITER_H_
#define TEXTREEL_CONVERTER_RASTER_WEBP_WRITER_H_

#include <string_view>

#include "converter/byte_io.h"
#include "converter/internal/workers.h"
#include "converter/status.h"
#include "converter/text/play_options.h"
#include "converter/text/text_reel.h"

namespace textreel::raster {

// Writes the WebP through `sink` at `path`, all or nothing. Its loop count
// is the plays --loop asks for, 0 for forever.
Status WriteWebp(ByteSink& sink, std::string_view path,
                 const text::TextReel& reel, const text::PlayOptions& options,
                 text::WrittenFacts* facts = nullptr,
                 internal::Workers* workers = nullptr);

}  // namespace textreel::raster

#endif  // TEXTREEL_CONVERTER_RASTER_WEBP_WRITER_H_
