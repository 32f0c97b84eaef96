#include "converter/raster/webp_writer.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "converter/raster/frame_painter.h"
#include "converter/raster/frame_timing.h"
#include "converter/raster/picture.h"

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
  const std::size_t threads = workers != nullptr ? workers->size() : 1;
  Painters painters;
  std::string error;
  if (!painters.Open(reel, options, threads, error)) {
    return Status::Rejected("cannot draw the WebP", path, error);
  }
  const std::vector<int> one_frame = {1};
  const std::span<const int> durations =
      reel.durations.empty() ? std::span<const int>(one_frame)
                             : std::span<const int>(reel.durations);
  const FrameTimes times =
      TimeFrames(durations, std::max(options.tick, 1), kShortestWebpFrame);
  const int width = painters.width();
  const int height = painters.height();

  WebPAnimEncoderOptions encoder_options;
  WebPConfig config;
  if (!WebPAnimEncoderOptionsInit(&encoder_options) ||
      !WebPConfigInit(&config)) {
    return Status::Rejected("cannot write the WebP", path,
                            "libwebp is not the version built against");
  }
  encoder_options.anim_params.loop_count =
      static_cast<int>(std::min<std::int64_t>(Plays(options.loop), 0xFFFF));
  encoder_options.anim_params.bgcolor =
      0xFF000000 | painters.colors().background;
  // Key frames only where the encoder finds them smaller.
  encoder_options.kmax = 0;
  config.lossless = 1;
  config.quality = 75;
  config.method = 4;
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
  const std::size_t round_frames = threads * kFramesATask;
  std::vector<Canvas> canvases(std::min(round_frames, shown));
  std::string failure;
  for (std::size_t begin = 0; begin < shown && failure.empty();
       begin += round_frames) {
    const std::size_t end = std::min(shown, begin + round_frames);
    const std::size_t tasks = (end - begin + kFramesATask - 1) / kFramesATask;
    auto task = [&](std::size_t k) {
      const std::size_t from = begin + k * kFramesATask;
      const std::size_t to = std::min(end, from + kFramesATask);
      for (std::size_t i = from; i < to; ++i) {
        painters[k].Paint(times.frames[i].frame, canvases[i - begin]);
      }
    };
    if (workers != nullptr && tasks > 1) {
      workers->Run(tasks, task);
    } else {
      for (std::size_t k = 0; k < tasks; ++k) task(k);
    }
    for (std::size_t i = begin; i < end; ++i) {
      const Canvas& canvas = canvases[i - begin];
      for (int y = 0; y < height; ++y) {
        std::uint32_t* line =
            picture.argb + static_cast<std::size_t>(y) * picture.argb_stride;
        const std::uint32_t* from =
            canvas.pixels.data() + static_cast<std::size_t>(y) * width;
        for (int x = 0; x < width; ++x) line[x] = 0xFF000000 | from[x];
      }
      if (!WebPAnimEncoderAdd(encoder.get(), &picture,
                              static_cast<int>(times.frames[i].start),
                              &config)) {
        failure = WebPAnimEncoderGetError(encoder.get());
        break;
      }
    }
  }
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
