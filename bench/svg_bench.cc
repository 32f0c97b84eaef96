// The SVG writer on its own: how long SvgText takes on the reels of the
// floor benchmark's three files (case 3, a busy file, a file of new rows),
// beside the time of reading each file into its reel, so that the writer's
// share of a `textreel --format svg` run shows apart from the reader's.
// Prints the least time of five runs of each.
//
//   svg_bench [FOLDER]
//
// With FOLDER, the frame files are written there and kept (case3.txt,
// busy.txt, new-rows.txt), for other tools to convert.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/frame_files.h"
#include "converter/file_io.h"
#include "converter/frame_reader.h"
#include "converter/settings.h"
#include "converter/svg/svg_writer.h"
#include "converter/text/text_frames.h"

namespace textreel::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRuns = 5;
constexpr int kRows = 25;
constexpr int kColumns = 80;
constexpr int kFrames = 1000000 / kRows;

bool WriteText(std::FILE* file, std::string& text, bool last) {
  if (!last && text.size() <= (1 << 20)) return true;
  const bool written =
      std::fwrite(text.data(), 1, text.size(), file) == text.size();
  text.clear();
  return written;
}

// The floor benchmark's busy file: each frame two more cells of every row
// turn to upper case, all turning back after 40 frames.
bool WriteBusyFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::string text;
  bool written = true;
  for (int frame = 0; written && frame < kFrames; ++frame) {
    const int upper = 2 * (frame % 41);
    for (int row = 0; row < kRows; ++row) {
      for (int column = 0; column < kColumns; ++column) {
        const char letter = static_cast<char>('a' + (column + row) % 26);
        text += column < upper ? static_cast<char>(letter - 'a' + 'A') : letter;
      }
      text += '\n';
    }
    written = WriteText(file, text, false);
  }
  written = written && WriteText(file, text, true);
  return std::fclose(file) == 0 && written;
}

// The floor benchmark's file of new rows: random letters, two random cells
// of every row changing each frame.
bool WriteNewRowsFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::string screen(kRows * kColumns, ' ');
  for (char& cell : screen) cell = static_cast<char>('a' + next() % 26);
  std::string text;
  bool written = true;
  for (int frame = 0; written && frame < kFrames; ++frame) {
    for (int row = 0; row < kRows; ++row) {
      for (int change = 0; change < 2; ++change) {
        screen[row * kColumns + next() % kColumns] =
            static_cast<char>('a' + next() % 26);
      }
      text.append(screen, row * kColumns, kColumns);
      text += '\n';
    }
    written = WriteText(file, text, false);
  }
  written = written && WriteText(file, text, true);
  return std::fclose(file) == 0 && written;
}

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
  std::string folder;
  bool keep = argc > 1;
  if (keep) {
    folder = argv[1];
    std::filesystem::create_directories(folder);
  } else {
    const char* base = std::getenv("TMPDIR");
    folder =
        std::string(base != nullptr ? base : "/tmp") + "/textreel-svg-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) {
      std::perror("svg_bench: cannot make a temporary folder");
      return 1;
    }
  }
  struct Input {
    const char* name;
    std::string path;
  };
  const Input inputs[] = {{"case 3", folder + "/case3.txt"},
                          {"busy", folder + "/busy.txt"},
                          {"new rows", folder + "/new-rows.txt"}};
  std::string error;
  if (!WriteFrameFile(kCases[2], inputs[0].path, error) ||
      !WriteBusyFile(inputs[1].path) || !WriteNewRowsFile(inputs[2].path)) {
    std::fprintf(stderr, "svg_bench: cannot write the frame files\n");
    return 1;
  }
  std::printf(
      "\nThe SVG writer beside the reader, least of %d runs (peak MB: the "
      "process's so far):\n",
      kRuns);
  std::printf("%-10s %9s %9s %9s %9s\n", "file", "read ms", "svg ms", "page MB",
              "peak MB");
  for (const Input& input : inputs) {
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
                              EncodingChoice::kAuto, reel, facts)
               .ok()) {
        std::fprintf(stderr, "svg_bench: cannot read %s\n", input.path.c_str());
        return 1;
      }
      read_ms = std::min(read_ms, MillisecondsSince(start));
    }
    double svg_ms = 1e300;
    std::size_t size = 0;
    for (int i = 0; i < kRuns; ++i) {
      const Clock::time_point start = Clock::now();
      const std::string svg = svg::SvgText(reel, {"bench", 100, {}, 1, 0});
      svg_ms = std::min(svg_ms, MillisecondsSince(start));
      size = svg.size();
    }
    std::printf("%-10s %9.1f %9.1f %9.1f %9.0f\n", input.name, read_ms, svg_ms,
                static_cast<double>(size) / 1e6, PeakMegabytes());
    std::fflush(stdout);
  }
  if (!keep) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return 0;
}

}  // namespace
}  // namespace textreel::bench

int main(int argc, char** argv) { return textreel::bench::Main(argc, argv); }
