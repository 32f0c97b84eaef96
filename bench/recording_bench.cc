// Recordings converted by the textreel command, against their goals: a
// large recording of the benchmark's own making (recordings.h) to the
// player page against the floor of the job (read the recording once,
// write the page once, fsync, rename), and the film written as a
// recording to the SVG and the player page, against the figures of the
// animated-SVG maker for recordings it is compared with and against the
// film's own player page. It prints medians of five runs of each, the
// peak memory of each, and for every goal whether it was met.
//
//   recording_bench TEXTREEL

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/frame_files.h"
#include "bench/recordings.h"
#include "converter/file_io.h"
#include "converter/recording/asciicast_reader.h"
#include "converter/recording/recording_reel.h"
#include "converter/text/text_reel.h"

namespace textreel::bench {
namespace {

constexpr int kRuns = 5;

// The animated-SVG maker's figures for the film as a recording, and what
// textreel is to do against them.
constexpr double kPeerSeconds = 53;
constexpr double kPeerPeakMb = 1700;
constexpr double kPeerSvgMb = 4.0;

// The megabytes of the recording's reel in its compact form: its table of
// rows, its frames' row indexes, durations and cursors, as the reader
// makes them.
double CountReelMegabytes(const std::string& path) {
  FileByteSource file;
  text::TextReel reel;
  recording::RecordingReel player(reel, {});
  recording::RecordingWarnings warnings;
  if (!recording::ReadAsciicast(file, path, {}, player, warnings).ok()) {
    return 0;
  }
  player.Finish();
  const std::size_t bytes = reel.rows.StoredBytes() +
                            reel.frame_rows.StoredBytes() +
                            reel.durations.size() * sizeof(int) +
                            reel.cursors.size() * sizeof(text::FrameCursor);
  return static_cast<double>(bytes) / 1e6;
}

// Medians of kRuns runs of a command and its peak; times empty where a
// run failed.
struct Runs {
  double milliseconds = 0;
  double peak_mb = 0;
  bool ran = false;
};

Runs RunsOf(const std::vector<std::string>& arguments) {
  const CommandRun run = MedianRun(arguments, kRuns);
  Runs runs;
  if (run.milliseconds < 0) return runs;
  runs.milliseconds = run.milliseconds;
  runs.peak_mb = run.peak_mb;
  runs.ran = true;
  return runs;
}

double FileMegabytes(const std::string& path) {
  std::error_code missing;
  const std::uintmax_t size = std::filesystem::file_size(path, missing);
  return missing ? 0 : static_cast<double>(size) / 1e6;
}

const char* Verdict(bool met) { return met ? "met" : "NOT MET"; }

// The large recording to the player page, against the floor.
bool LargeRecording(const std::string& textreel, const std::string& folder) {
  const std::string cast = folder + "/session.cast";
  const std::string page = folder + "/session.html";
  std::string error;
  if (!WriteLargeRecording(cast, error)) {
    std::fprintf(stderr, "recording_bench: cannot write %s: %s\n", cast.c_str(),
                 error.c_str());
    return false;
  }
  const double reel_mb =
      InProcessOfItsOwn([&cast] { return CountReelMegabytes(cast); });
  const Runs runs =
      RunsOf({textreel, "--quiet", "--format", "player", cast, page});
  std::error_code missing;
  const std::uint64_t page_size = std::filesystem::file_size(page, missing);
  std::vector<double> floors;
  std::vector<char> buffer(1 << 20);
  for (int i = 0; runs.ran && !missing && i < kRuns; ++i) {
    const double floor = FloorRun(cast, page_size, page + ".floor", buffer);
    if (floor < 0) break;
    floors.push_back(floor);
  }
  std::printf(
      "\na recording of the benchmark's making (%.1f MB: a coloured "
      "listing, a progress bar, a full-screen program) to the player page, "
      "against the floor (read once, write once, fsync, rename), medians "
      "of %d runs:\n",
      FileMegabytes(cast), kRuns);
  if (floors.size() < kRuns) {
    std::printf("session.cast did not run\n");
    return false;
  }
  const double floor = Median(floors);
  const double ratio = runs.milliseconds / floor;
  const double page_mb = static_cast<double>(page_size) / 1e6;
  const double memory_goal = 64 + page_mb / 4 + reel_mb;
  std::printf("%9s %9s %9s %7s %6s %9s %9s %12s\n", "page MB", "floor ms",
              "run ms", "ratio", "goal", "reel MB", "peak MB", "memory goal");
  std::printf(
      "%9.1f %9.1f %9.1f %7.2f %6.1f %9.1f %9.0f %9.0f MB  time: %s; "
      "memory: %s\n",
      page_mb, floor, runs.milliseconds, ratio, 3.0, reel_mb, runs.peak_mb,
      memory_goal, Verdict(ratio <= 3), Verdict(runs.peak_mb <= memory_goal));
  return true;
}

// The film as a recording: its SVG against the peer's figures, its player
// page against the film's own.
bool FilmRecording(const std::string& textreel, const std::string& folder) {
  const std::string film = folder + "/film.txt";
  const std::string cast = folder + "/film.cast";
  std::string error;
  if (!WriteFilmFile(film, error) || !WriteFilmRecording(film, cast, error)) {
    std::fprintf(stderr, "recording_bench: cannot write the film: %s\n",
                 error.c_str());
    return false;
  }
  const std::string svg = folder + "/film.svg";
  const std::string cast_page = folder + "/film-cast.html";
  const std::string film_page = folder + "/film.html";
  const Runs svg_runs =
      RunsOf({textreel, "--quiet", "--format", "svg", cast, svg});
  const Runs cast_runs =
      RunsOf({textreel, "--quiet", "--format", "player", cast, cast_page});
  const Runs film_runs =
      RunsOf({textreel, "--quiet", "--format", "player", "--lines",
              std::to_string(kFilmRows + 1), "--count-line", "--delay",
              std::to_string(kFilmTickMilliseconds), film, film_page});
  std::printf(
      "\nthe film (%d frames of %d x %d) written as a recording (%.1f MB), "
      "medians of %d runs:\n",
      kFilmFrames, kFilmColumns, kFilmRows, FileMegabytes(cast), kRuns);
  if (!svg_runs.ran || !cast_runs.ran || !film_runs.ran) {
    std::printf("film.cast did not run\n");
    return false;
  }
  const double svg_mb = FileMegabytes(svg);
  const double speed = kPeerSeconds * 1000 / svg_runs.milliseconds;
  const double memory = svg_runs.peak_mb / kPeerPeakMb;
  const double size = svg_mb / kPeerSvgMb;
  std::printf("%-28s %10s %10s %10s\n", "", "time", "peak MB", "size MB");
  std::printf("%-28s %8.0f s %10.0f %10.1f\n", "the peer's SVG", kPeerSeconds,
              kPeerPeakMb, kPeerSvgMb);
  std::printf("%-28s %7.0f ms %10.0f %10.2f\n", "textreel's SVG",
              svg_runs.milliseconds, svg_runs.peak_mb, svg_mb);
  std::printf(
      "%-28s %9.0fx %9.3fx %9.3fx  goals 100x faster: %s; a fifth of the "
      "memory: %s; half the size: %s\n",
      "textreel against the peer", speed, memory, size, Verdict(speed >= 100),
      Verdict(memory <= 0.2), Verdict(size <= 0.5));
  const double cast_page_mb = FileMegabytes(cast_page);
  const double film_page_mb = FileMegabytes(film_page);
  const double larger = cast_page_mb / film_page_mb;
  std::printf("%-28s %7.0f ms %10.0f %10.3f\n", "player page of the recording",
              cast_runs.milliseconds, cast_runs.peak_mb, cast_page_mb);
  std::printf("%-28s %7.0f ms %10.0f %10.3f\n", "player page of the frame file",
              film_runs.milliseconds, film_runs.peak_mb, film_page_mb);
  std::printf("%-28s %30.3fx  goal at most 1.10x: %s\n",
              "the recording's page against", larger, Verdict(larger <= 1.1));
  return true;
}

int Main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: recording_bench TEXTREEL\n");
    return 2;
  }
  const std::string textreel = argv[1];
  const ScratchFolder scratch("textreel-recording");
  if (scratch.path().empty()) return 1;
  const bool large = LargeRecording(textreel, scratch.path());
  const bool film = FilmRecording(textreel, scratch.path());
  return large && film ? 0 : 1;
}

}  // namespace
}  // namespace textreel::bench

int main(int argc, char** argv) { return textreel::bench::Main(argc, argv); }
