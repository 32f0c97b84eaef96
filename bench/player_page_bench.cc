// The player page writer alone: the reel of a frame file read once, then
// its data spelled, compressed and the page written to a sink that only
// counts bytes, each timed on its own. Prints, for each file, the least
// time of a few runs of each step, and what each of libdeflate's levels
// costs and saves on the file's data, compressed whole on one thread.
//
//   player_page_bench                  the film stand-in and case 3
//   player_page_bench FRAMEFILE...     and these, 25 lines a frame

#include <libdeflate.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/frame_files.h"
#include "converter/file_io.h"
#include "converter/player/player_page.h"
#include "converter/player/reel_data.h"
#include "converter/reading/framer.h"
#include "converter/text/text_frames.h"

namespace textreel::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;

// The least milliseconds of kRuns calls of `step`.
double LeastMilliseconds(const std::function<void()>& step) {
  double least = 1e300;
  for (int i = 0; i < kRuns; ++i) {
    const Clock::time_point start = Clock::now();
    step();
    least = std::min(
        least, std::chrono::duration<double, std::milli>(Clock::now() - start)
                   .count());
  }
  return least;
}

double PeakMegabytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

struct Input {
  std::string name;
  std::string path;
  ConversionSettings settings;
};

bool Measure(const Input& input) {
  FileByteSource file;
  text::TextReel reel;
  text::TextReelFacts facts;
  // The threads textreel gives the reader and the writer by default.
  const std::size_t processors = std::thread::hardware_concurrency();
  internal::Workers workers(processors);
  const double read_ms = LeastMilliseconds([&] {
    reel = text::TextReel();
    (void)text::ReadTextReel(file, input.path, Framing(input.settings),
                             EncodingChoice::kAuto, reel, facts, &workers);
  });
  if (reel.frame_count() == 0) {
    std::fprintf(stderr, "player_page_bench: no frames in %s\n",
                 input.path.c_str());
    return false;
  }
  const text::PlayOptions options{"bench", 100, {}, 1, 0};
  std::string json;
  const double json_ms =
      LeastMilliseconds([&] { json = player::ReelJson(reel, options); });
  const double plan_ms = LeastMilliseconds(
      [&] { const player::ReelData data(reel, options, 1 << 20, workers); });
  DiscardingByteSink sink;
  bool written = true;
  const double page_ms = LeastMilliseconds([&] {
    written = written && player::WritePlayerPage(sink, "page", reel, options,
                                                 nullptr, &workers)
                             .ok();
  });
  std::printf(
      "%-10s reel %8.1f ms   json %7.1f ms (%7.1f MB)   plan %6.1f ms   "
      "whole writer %7.1f ms   page %8.3f MB   peak %5.0f MB\n",
      input.name.c_str(), read_ms, json_ms,
      static_cast<double>(json.size()) / 1e6, plan_ms, page_ms,
      static_cast<double>(sink.size()) / 1e6, PeakMegabytes());
  // The whole writer at each level and size of member, on all processors.
  for (const int level : {1, 3, 6, 9, 12}) {
    for (const std::size_t member_kib : {256, 1024, 4096}) {
      const player::DataCompression compression{level, member_kib << 10,
                                                processors};
      const double ms = LeastMilliseconds([&] {
        written =
            written && player::WritePlayerPage(sink, "page", reel, options,
                                               nullptr, compression)
                           .ok();
      });
      std::printf(
          "           level %2d, members of %4zu KiB: %8.1f ms %10zu bytes\n",
          level, member_kib, ms, sink.size());
    }
  }
  // Each level on the whole data, one thread, as the page's single-member
  // form would cost.
  std::string out;
  for (const int level : {1, 3, 6, 9, 12}) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    out.resize(libdeflate_gzip_compress_bound(compressor, json.size()));
    std::size_t size = 0;
    const double ms = LeastMilliseconds([&] {
      size = libdeflate_gzip_compress(compressor, json.data(), json.size(),
                                      out.data(), out.size());
    });
    libdeflate_free_compressor(compressor);
    std::printf(
        "           level %2d, whole, one thread: %8.1f ms %10zu bytes\n",
        level, ms, size);
  }
  return written;
}

int Main(int argc, char** argv) {
  const ScratchFolder scratch("textreel-player-bench");
  if (scratch.path().empty()) return 1;
  const std::string& folder = scratch.path();

  std::vector<Input> inputs;
  Input film{"film", folder + "/film.txt", {}};
  film.settings.lines_per_frame = kFilmRows + 1;
  film.settings.count_line = true;
  Input case3{"case 3", folder + "/case3.txt", {}};
  case3.settings.lines_per_frame = kCases[2].lines_per_frame;
  std::string error;
  if (!WriteFilmFile(film.path, error) ||
      !WriteFrameFile(kCases[2], case3.path, error)) {
    std::fprintf(stderr, "player_page_bench: %s\n", error.c_str());
    return 1;
  }
  inputs.push_back(film);
  inputs.push_back(case3);
  for (int i = 1; i < argc; ++i) {
    Input extra{std::filesystem::path(argv[i]).stem().string(), argv[i], {}};
    extra.settings.lines_per_frame = 25;
    inputs.push_back(extra);
  }
  bool ok = true;
  for (const Input& input : inputs) ok = Measure(input) && ok;
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace textreel::bench

int main(int argc, char** argv) { return textreel::bench::Main(argc, argv); }
