// The physical floor of a conversion, and textreel against it.
//
// The least any converter of a frame file into a page can do is read the
// file once, write the page once, make it durable (fsync) and rename it
// into place, which is what textreel's own input and output come to. This
// program does exactly that, with the page's size taken from textreel's
// own page, and times the textreel command (page to a file) beside it, on
// case 3, on a busy file and on a file of new rows, for the classic page in
// both modes, the player page and the SVG. It prints medians of five runs of
// each, textreel's ratio to the floor against the goals, and textreel's peak
// memory.
//
//   floor_bench TEXTREEL [ROWS]   (ROWS: only the pages whose name holds it)

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "bench/bench_support.h"
#include "bench/frame_files.h"

namespace textreel::bench {
namespace {

constexpr int kRuns = 5;

// The megabytes of a reel of the file's frames in its compact form: each
// distinct line's bytes once, and an index of four bytes for every line.
// Worked out from the file alone, for the memory goal of the character
// road's pages.
double CountCompactReelMegabytes(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::unordered_set<std::string> distinct;
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  char* line = nullptr;
  std::size_t capacity = 0;
  for (ssize_t got; (got = ::getline(&line, &capacity, file)) > 0;) {
    ++lines;
    if (distinct.emplace(line, static_cast<std::size_t>(got)).second) {
      bytes += static_cast<std::uint64_t>(got);
    }
  }
  std::free(line);
  std::fclose(file);
  return static_cast<double>(bytes + 4 * lines) / 1e6;
}

struct Row {
  std::string name;
  std::vector<std::string> options;
  // The goals for the ratio to the floor, on case 3, the busy file and the
  // file of new rows.
  double goals[3];
  bool classic;
};

int Main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: floor_bench TEXTREEL [ROWS]\n");
    return 2;
  }
  // Only the rows whose page's name holds ROWS, when given.
  const std::string only = argc == 3 ? argv[2] : "";
  const std::string textreel = argv[1];
  const ScratchFolder scratch("textreel-floor");
  if (scratch.path().empty()) return 1;
  const std::string& folder = scratch.path();

  const std::vector<FloorFile> inputs = WriteFloorFiles(folder);
  if (inputs.empty()) {
    std::fprintf(stderr, "floor_bench: cannot write the frame files\n");
    return 1;
  }

  // All cores (textreel's default), two threads and one.
  const Row rows[] = {
      {"classic delta",
       {"--unlimited", "--mode", "delta"},
       {1.3, 1.3, 1.3},
       true},
      {"classic keyframe",
       {"--unlimited", "--mode", "keyframe"},
       {1.3, 1.3, 1.3},
       true},
      {"delta, 2 jobs",
       {"--unlimited", "--mode", "delta", "--jobs", "2"},
       {2, 2, 2},
       true},
      {"keyframe, 2 jobs",
       {"--unlimited", "--mode", "keyframe", "--jobs", "2"},
       {2, 2, 2},
       true},
      {"delta, 1 job",
       {"--unlimited", "--mode", "delta", "--jobs", "1"},
       {2, 2.5, 2.5},
       true},
      {"keyframe, 1 job",
       {"--unlimited", "--mode", "keyframe", "--jobs", "1"},
       {2, 2.5, 2.5},
       true},
      {"player page", {"--format", "player"}, {3, 3, 3}, false},
      {"SVG", {"--format", "svg"}, {3, 3, 3}, false},
  };
  std::printf(
      "\ntextreel against the floor (read the file once, write the page "
      "once, fsync, rename), medians of %d runs:\n",
      kRuns);
  std::printf("%-10s %-17s %9s %9s %9s %7s %6s %9s\n", "file", "page",
              "page MB", "floor ms", "run ms", "ratio", "goal", "peak MB");
  bool all_ran = true;
  for (std::size_t file = 0; file < inputs.size(); ++file) {
    const FloorFile& input = inputs[file];
    const double compact_mb = InProcessOfItsOwn(
        [&input] { return CountCompactReelMegabytes(input.path); });
    for (const Row& row : rows) {
      if (row.name.find(only) == std::string::npos) continue;
      const std::string page = folder + "/page";
      std::vector<std::string> arguments = {textreel, "--quiet", "--lines",
                                            "25"};
      arguments.insert(arguments.end(), row.options.begin(), row.options.end());
      arguments.push_back(input.path);
      arguments.push_back(page);
      std::vector<double> times;
      double peak_mb = 0;
      for (int i = 0; i < kRuns; ++i) {
        const CommandRun run = RunCommand(arguments);
        if (run.milliseconds < 0) break;
        times.push_back(run.milliseconds);
        peak_mb = std::max(peak_mb, run.peak_mb);
      }
      std::error_code missing;
      const std::uint64_t page_size = std::filesystem::file_size(page, missing);
      std::vector<double> floors;
      std::vector<char> buffer(1 << 20);
      for (int i = 0; !missing && i < kRuns; ++i) {
        const double floor =
            FloorRun(input.path, page_size, page + ".floor", buffer);
        if (floor < 0) break;
        floors.push_back(floor);
      }
      if (times.size() < kRuns || floors.size() < kRuns) {
        std::printf("%-10s %-17s did not run\n", input.name.c_str(),
                    row.name.c_str());
        all_ran = false;
        continue;
      }
      const double floor = Median(floors);
      const double time = Median(times);
      const double ratio = time / floor;
      const double page_mb = static_cast<double>(page_size) / 1e6;
      // A classic page's run may hold at most 64 MB and a quarter of the
      // page.
      // A page of the character road's at most that and the reel's
      // compact form.
      std::string memory;
      {
        const double memory_goal =
            64 + page_mb / 4 + (row.classic ? 0 : compact_mb);
        char text[64];
        std::snprintf(text, sizeof text, "; memory goal %.0f MB: %s",
                      memory_goal, peak_mb <= memory_goal ? "met" : "NOT MET");
        memory = text;
      }
      std::printf("%-10s %-17s %9.1f %9.1f %9.1f %7.2f %6.1f %9.0f  %s%s\n",
                  input.name.c_str(), row.name.c_str(), page_mb, floor, time,
                  ratio, row.goals[file], peak_mb,
                  ratio <= row.goals[file] ? "met" : "NOT MET", memory.c_str());
    }
  }
  return all_ran ? 0 : 1;
}

}  // namespace
}  // namespace textreel::bench

int main(int argc, char** argv) { return textreel::bench::Main(argc, argv); }
