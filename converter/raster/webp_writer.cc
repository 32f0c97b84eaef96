#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "converter/raster/frame_painter.h"
#include "converter/raster/frame_timing.h"
#include "converter/raster/picture.h"
#include "converter/raster/picture_writers.h"

namespace textreel::raster {
namespace {

// Frames a thread draws each round.
constexpr std::size_t kFramesATask = 2;

struct EncoderDeleter {
  void operator()(WebPAnimEncoder* encoder) const {
    WebPAnimEncoderDelete(encoder);
  }
};

}  // namespace

Status WriteWebp(ByteSink& sink, std::string_view path,
                 const text::TextReel& reel, const text::PlayOptions& options,
                 text::WrittenFacts* facts, internal::Workers* workers) {
  // Lossless, and no key frame but the first: each frame after it is what
  // changed from the frame before.
  WebPAnimEncoderOptions encoder_options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&encoder_options) ||
      !WebPConfigInit(&config)) {
    return Status::Rejected("cannot write the WebP", path,
                            "libwebp is not the version built against");
  }
  encoder_options.kmax = 0;
  config.lossless = 1;
  config.quality = 75;
  config.method = 4;
  encoder_options.anim_params.loop_count =
      static_cast<int>(std::min<std::int64_t>(Plays(options.loop), 0xFFFF));
  PictureFrames frames;
  const Status opened = OpenPicture(reel, options, workers, kShortestWebpFrame,
                                    "the WebP", path, frames);
  if (!opened.ok()) return opened;
  const FrameTimes& times = frames.times;
  Painters& painters = frames.painters;
  const int width = painters.width();
  const int height = painters.height();
  encoder_options.anim_params.bgcolor =
      0xFF000000 | painters.colors().background;
  std::unique_ptr<WebPAnimEncoder, EncoderDeleter> encoder(
      WebPAnimEncoderNew(width, height, &encoder_options));
  if (encoder == nullptr) {
    return Status::Rejected("cannot write the WebP", path,
                            "libwebp's encoder could not start");
  }
  WebPPicture picture;
  WebPPictureInit(&picture);
  picture.use_argb = 1;
  picture.width = width;
  picture.height = height;
  if (!WebPPictureAlloc(&picture)) {
    return Status::Rejected("cannot write the WebP", path,
                            "no memory for a frame");
  }
  const std::size_t shown = times.frames.size();
  // A round's frames, frame i at i % their count.
  std::vector<Canvas> canvases(frames.threads * kFramesATask);
  std::string failure;
  InRounds(
      workers, frames.threads, kFramesATask, shown,
      [&](std::size_t k, std::size_t i) {
        painters[k].Paint(times.frames[i].frame, canvases[i % canvases.size()]);
      },
      [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
          const Canvas& canvas = canvases[i % canvases.size()];
          for (int y = 0; y < height; ++y) {
            std::uint32_t* line = picture.argb + static_cast<std::size_t>(y) *
                                                     picture.argb_stride;
            const std::uint32_t* from =
                canvas.pixels.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x) line[x] = 0xFF000000 | from[x];
          }
          if (!WebPAnimEncoderAdd(encoder.get(), &picture,
                                  static_cast<int>(times.frames[i].start),
                                  &config)) {
            failure = WebPAnimEncoderGetError(encoder.get());
            return false;
          }
        }
        return true;
      });
  WebPPictureFree(&picture);
  const int film_end =
      shown == 0 ? 0 : static_cast<int>(times.frames.back().end);
  WebPData data;
  WebPDataInit(&data);
  if (failure.empty() &&
      (!WebPAnimEncoderAdd(encoder.get(), nullptr, film_end, nullptr) ||
       !WebPAnimEncoderAssemble(encoder.get(), &data))) {
    failure = WebPAnimEncoderGetError(encoder.get());
  }
  if (!failure.empty()) {
    WebPDataClear(&data);
    return Status::Rejected("cannot write the WebP", path, failure);
  }
  const Status status = WriteWholePage(sink, path, [&](auto& put) {
    put(std::string_view(reinterpret_cast<const char*>(data.bytes), data.size));
  });
  if (facts != nullptr && status.ok()) {
    facts->size = data.size;
    facts->frames = static_cast<std::int64_t>(shown);
    facts->frames_too_short = times.merged;
  }
  WebPDataClear(&data);
  return status;
}

}  // namespace textreel::raster
