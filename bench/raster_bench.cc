// The GIF and the WebP against their goals: the textreel command on the
// film (every frame, 16 px), the parrot and the donut, its time and peak
// memory on all the threads it may use, the GIF's size against what
// `gifsicle -O3` makes of the same frames written whole (ours unoptimised
// by gifsicle first), and the WebP's against 0.6 x the GIF. Median time of
// three runs.
//
//   raster_bench TEXTREEL [FOLDER]
//
// With FOLDER, the frame files and the pictures are written there and
// kept.

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/frame_files.h"

namespace textreel::bench {
namespace {

constexpr int kRuns = 3;
// The goals: the film's GIF on all cores in under 5 s and 200 MB, the WebP
// at most 0.6 x the GIF's bytes.
struct Goals {
  double film_seconds = 5;
  double film_megabytes = 200;
  double webp_share = 0.6;
};
constexpr Goals kGoals;

struct Picture {
  const char* name;
  std::string frames;
  std::vector<std::string> options;
};

std::uint64_t SizeOf(const std::string& path) {
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  return error ? 0 : size;
}

bool Gifsicle(const std::vector<std::string>& arguments) {
  std::string command = "gifsicle 2>/dev/null >/dev/null";
  for (const std::string& argument : arguments)
    command += " '" + argument + "'";
  const int status = std::system(command.c_str());
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

int Main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: raster_bench TEXTREEL\n");
    return 2;
  }
  const std::string textreel = argv[1];
  std::optional<ScratchFolder> scratch;
  const std::string folder = BenchFolder(argc > 2 ? argv[2] : nullptr,
                                         "textreel-raster-bench", scratch);
  if (folder.empty()) return 1;
  std::string error;
  std::vector<Picture> pictures = {
      {"film",
       folder + "/film.txt",
       {"--lines", std::to_string(kFilmRows + 1), "--count-line", "--delay",
        "67"}},
      {"parrot",
       folder + "/parrot.txt",
       {"--lines", std::to_string(kParrot.rows), "--delay", "70"}},
      {"donut",
       folder + "/donut.txt",
       {"--lines", std::to_string(kDonut.rows), "--delay", "70"}},
  };
  if (!WriteFilmFile(pictures[0].frames, error) ||
      !WriteSmallAnimation(kParrot, pictures[1].frames, error) ||
      !WriteSmallAnimation(kDonut, pictures[2].frames, error)) {
    std::fprintf(stderr, "raster_bench: %s\n", error.c_str());
    return 1;
  }
  const bool have_gifsicle = Gifsicle({"--version", "-o", "/dev/null"});
  std::printf(
      "\nThe GIF and the WebP (16 px, every frame; median of %d runs, peak "
      "MB the most of them):\n",
      kRuns);
  std::printf("%-7s %9s %7s %8s %11s %6s %9s %7s %8s %6s\n", "file", "gif KB",
              "gif s", "gif MB", "gifsicle KB", "ratio", "webp KB", "webp s",
              "webp MB", "share");
  bool all_met = true;
  for (const Picture& picture : pictures) {
    const std::string gif = folder + "/" + picture.name + ".gif";
    const std::string webp = folder + "/" + picture.name + ".webp";
    std::vector<std::string> arguments = {textreel, "--quiet"};
    arguments.insert(arguments.end(), picture.options.begin(),
                     picture.options.end());
    arguments.push_back(picture.frames);
    std::vector<std::string> to_gif = arguments;
    to_gif.push_back(gif);
    std::vector<std::string> to_webp = arguments;
    to_webp.push_back(webp);
    const CommandRun gif_run = MedianRun(to_gif, kRuns);
    const CommandRun webp_run = MedianRun(to_webp, kRuns);
    if (gif_run.milliseconds < 0 || webp_run.milliseconds < 0) {
      std::fprintf(stderr, "raster_bench: textreel failed on %s\n",
                   picture.name);
      return 1;
    }
    const double gif_kb = SizeOf(gif) / 1024.0;
    const double webp_kb = SizeOf(webp) / 1024.0;
    double gifsicle_kb = 0;
    const std::string whole = folder + "/" + picture.name + "-whole.gif";
    const std::string optimised = folder + "/" + picture.name + "-O3.gif";
    if (have_gifsicle && Gifsicle({"--unoptimize", gif, "-o", whole}) &&
        Gifsicle({"-O3", whole, "-o", optimised})) {
      gifsicle_kb = SizeOf(optimised) / 1024.0;
    }
    const double ratio = gifsicle_kb > 0 ? gif_kb / gifsicle_kb : 0;
    const double share = gif_kb > 0 ? webp_kb / gif_kb : 0;
    std::printf("%-7s %9.1f %7.2f %8.1f %11.1f %6.2f %9.1f %7.2f %8.1f %6.2f\n",
                picture.name, gif_kb, gif_run.milliseconds / 1000,
                gif_run.peak_mb, gifsicle_kb, ratio, webp_kb,
                webp_run.milliseconds / 1000, webp_run.peak_mb, share);
    all_met =
        all_met && gifsicle_kb > 0 && ratio <= 1 && share <= kGoals.webp_share;
    if (std::string_view(picture.name) == "film") {
      all_met = all_met && gif_run.milliseconds / 1000 < kGoals.film_seconds &&
                gif_run.peak_mb < kGoals.film_megabytes;
    }
  }
  if (!have_gifsicle)
    std::printf("(gifsicle not found: no sizes to compare)\n");
  std::printf(
      "goals: the GIF at most gifsicle -O3's (ratio <= 1), the WebP at most "
      "%.1f x the GIF, the film's GIF under %.0f s and %.0f MB: %s\n",
      kGoals.webp_share, kGoals.film_seconds, kGoals.film_megabytes,
      all_met ? "met" : "NOT met");
  return 0;
}

}  // namespace
}  // namespace textreel::bench

int main(int argc, char** argv) { return textreel::bench::Main(argc, argv); }
