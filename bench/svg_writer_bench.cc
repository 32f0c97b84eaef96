// The SVG writer on its own: how long SvgText takes on the reels of the
// floor benchmark's three files (case 3, a busy file, a file of new rows)
// and of a file of 400,000 colours,
// beside the time of reading each file into its reel, so that the writer's
// share of a `textreel --format svg` run shows apart from the reader's.
// Prints the least time of five runs of each.
//
//   svg_writer_bench [FOLDER]
//
// With FOLDER, the frame files are written there and kept (case3.txt,
// busy.txt, new-rows.txt, colours.txt), for other tools to convert.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_support.h"
#include "bench/frame_files.h"
#include "converter/file_io.h"
#include "converter/internal/workers.h"
#include "converter/reading/framer.h"
#include "converter/settings.h"
#include "converter/svg/svg_writer.h"
#include "converter/text/text_frames.h"

namespace textreel::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kRows = 25;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start)
      .count();
}

double PeakMegabytes() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024;
}

int Main(int argc, char** argv) {
  // The files go to FOLDER and stay when it is given, else to a scratch
  // folder that goes with them.
  std::optional<ScratchFolder> scratch;
  const std::string folder = BenchFolder(argc > 1 ? argv[1] : nullptr,
                                         "textreel-svg-writer-bench", scratch);
  if (folder.empty()) return 1;
  std::vector<FloorFile> inputs = WriteFloorFiles(folder);
  // Beside them, a file of many colours, whose classes the writer looks up
  // for every run of cells.
  inputs.push_back({"colours", folder + "/colours.txt"});
  if (inputs.size() == 1 || !WriteManyColoursFile(inputs.back().path)) {
    std::fprintf(stderr, "svg_writer_bench: cannot write the frame files\n");
    return 1;
  }
  std::printf(
      "\nThe SVG writer beside the reader, least of %d runs (peak MB: the "
      "process's so far):\n",
      kRuns);
  std::printf("%-10s %9s %9s %9s %9s\n", "file", "read ms", "svg ms", "page MB",
              "peak MB");
  // The threads textreel would give the writer by default.
  internal::Workers workers(std::max(std::thread::hardware_concurrency(), 1u));
  for (const FloorFile& input : inputs) {
    ConversionSettings settings;
    settings.lines_per_frame = kRows;
    const Framing framing(settings);
    double read_ms = 1e300;
    text::TextReel reel;
    for (int i = 0; i < kRuns; ++i) {
      reel = text::TextReel{};
      FileByteSource source;
      text::TextReelFacts facts;
      const Clock::time_point start = Clock::now();
      if (!text::ReadTextReel(source, input.path, framing,
                              EncodingChoice::kAuto, reel, facts, &workers)
               .ok()) {
        std::fprintf(stderr, "svg_writer_bench: cannot read %s\n",
                     input.path.c_str());
        return 1;
      }
      read_ms = std::min(read_ms, MillisecondsSince(start));
    }
    double svg_ms = 1e300;
    std::size_t size = 0;
    for (int i = 0; i < kRuns; ++i) {
      const Clock::time_point start = Clock::now();
      const std::string svg =
          svg::SvgText(reel, {"bench", 100, {}, 1, 0}, nullptr, &workers);
      svg_ms = std::min(svg_ms, MillisecondsSince(start));
      size = svg.size();
    }
    std::printf("%-10s %9.1f %9.1f %9.1f %9.0f\n", input.name.c_str(), read_ms,
                svg_ms, static_cast<double>(size) / 1e6, PeakMegabytes());
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace
}  // namespace textreel::bench

int main(int argc, char** argv) { return textreel::bench::Main(argc, argv); }
