// Converts frame files made on the spot and sets the time against the floor
// of the job: reading the same file as many times as the run reads it (two
// passes for KeyFrame, three for Delta) through the same FileByteSource,
// doing nothing with the bytes. Prints one table.
//
//   converter_bench [benchmark flags]      runs the benchmarks
//   converter_bench --write-input N PATH   writes case N's frame file

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bench/bench_support.h"
#include "bench/frame_files.h"
#include "converter/conversion.h"
#include "converter/file_io.h"
#include "converter/player/player_assets.h"
#include "tests/support/allocation_counter.h"

namespace textreel::bench {

namespace {

using testing::AllocationCount;

using Clock = std::chrono::steady_clock;

// Each benchmark runs this many times; the table shows the median.
constexpr int kRepetitions = 5;

double Seconds(Clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// The floor: `passes` reads of the whole file through `file`, in pieces as
// large as the frame source's buffer, touching none of the bytes.
Status ReadPasses(ByteSource& file, const std::string& path, int passes) {
  static char buffer[64 * 1024];
  if (Status status = file.Open(path); !status.ok()) return status;
  for (int pass = 0; pass < passes; ++pass) {
    if (pass > 0) {
      if (Status status = file.Rewind(); !status.ok()) return status;
    }
    for (;;) {
      const ReadResult result = file.Read(buffer, sizeof buffer);
      if (result.error_number != 0) {
        file.Close();
        return Status::Failure("cannot read frame file", path,
                               result.error_number);
      }
      if (result.size == 0) break;
      benchmark::DoNotOptimize(buffer);
    }
  }
  file.Close();
  return Status();
}

// One benchmark: each iteration reads the floor, then converts the file and
// writes its page; the conversion alone is the iteration's time.
void Convert(benchmark::State& state, const FrameFileCase& frame_case,
             EncodingMode mode, OutputFormat format, const std::string& path) {
  // The player page reads the file once.
  const int passes = format == OutputFormat::kPlayer ? 1
                     : mode == EncodingMode::kDelta  ? 3
                                                     : 2;
  const auto file_bytes = static_cast<double>(std::filesystem::file_size(path));
  ConversionSettings settings;
  settings.lines_per_frame = frame_case.lines_per_frame;
  settings.mode = mode;
  settings.limits = frame_case.limits;
  settings.format = format;
  FixedPageChoice page_choice("page");
  // Fresh storage, as a program has it at its start.
  auto storage = std::make_unique<ConversionStorage>();
  FileByteSource file;
  DiscardingByteSink sink;

  // The least time of the iterations, for the conversion and the floor
  // alike: this machine's other work only ever adds time, so the least is
  // the nearest to the cost of the work itself.
  double conversion_seconds = std::numeric_limits<double>::infinity();
  double floor_seconds = std::numeric_limits<double>::infinity();
  std::uint64_t most_allocations = 0;
  RunResult run;
  for (auto _ : state) {
    const Clock::time_point floor_start = Clock::now();
    if (Status status = ReadPasses(file, path, passes); !status.ok()) {
      state.SkipWithError(status.Message().c_str());
      break;
    }
    const Clock::time_point start = Clock::now();
    const std::uint64_t allocations_before = AllocationCount();
    const ConversionResult result =
        ConvertFrameFile(*storage, {file, sink}, path, settings, page_choice);
    run = result.run;
    const Status& written = result.status;
    const std::uint64_t allocations = AllocationCount() - allocations_before;
    const Clock::time_point end = Clock::now();
    if (!written.ok()) {
      state.SkipWithError(written.Message().c_str());
      break;
    }
    state.SetIterationTime(Seconds(end - start));
    conversion_seconds = std::min(conversion_seconds, Seconds(end - start));
    floor_seconds = std::min(floor_seconds, Seconds(start - floor_start));
    most_allocations = std::max(most_allocations, allocations);
  }
  // No iteration went through, or the clock did not move.
  if (!std::isfinite(conversion_seconds) || conversion_seconds <= 0 ||
      floor_seconds <= 0) {
    return;
  }

  state.counters["MB"] = file_bytes / 1e6;
  state.counters["frames"] = static_cast<double>(run.frame_count);
  state.counters["kept"] = static_cast<double>(run.frames_kept);
  state.counters["run_ms"] = conversion_seconds * 1e3;
  state.counters["floor_ms"] = floor_seconds * 1e3;
  state.counters["ratio"] = conversion_seconds / floor_seconds;
  state.counters["MB/s"] = file_bytes / conversion_seconds / 1e6;
  state.counters["floor_MB/s"] = file_bytes / floor_seconds / 1e6;
  state.counters["allocs"] = static_cast<double>(most_allocations);
  state.counters["page_KB"] = static_cast<double>(sink.size()) / 1e3;
}

double Counter(const benchmark::BenchmarkReporter::Run& run,
               const std::string& name) {
  const auto found = run.counters.find(name);
  return found == run.counters.end() ? 0 : found->second.value;
}

// Prints every result as one row of a single table.
class TableReporter : public benchmark::BenchmarkReporter {
 public:
  bool ReportContext(const Context& context) override {
    std::printf(
        "%d CPUs at %.0f MHz; the frame files are in the page "
        "cache; least times of each run's iterations, medians of %d "
        "runs.\n",
        context.cpu_info.num_cpus, context.cpu_info.cycles_per_second / 1e6,
        kRepetitions);
    std::printf("%-24s %8s %13s %9s %10s %6s %8s %10s %7s %8s\n", "case/mode",
                "file MB", "frames kept", "run ms", "floor ms", "ratio", "MB/s",
                "floor MB/s", "allocs", "page KB");
    return true;
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Of repeated runs only the median is shown: this machine's other
      // work moves single runs about.
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") {
        continue;
      }
      const std::string& name = run.run_name.function_name;
      if (run.error_occurred) {
        std::printf("%-24s failed: %s\n", name.c_str(),
                    run.error_message.c_str());
        continue;
      }
      char frames[32];
      std::snprintf(frames, sizeof frames, "%.0f/%.0f", Counter(run, "kept"),
                    Counter(run, "frames"));
      std::printf(
          "%-24s %8.1f %13s %9.2f %10.2f %6.2f %8.0f %10.0f %7.0f "
          "%8.0f\n",
          name.c_str(), Counter(run, "MB"), frames, Counter(run, "run_ms"),
          Counter(run, "floor_ms"), Counter(run, "ratio"), Counter(run, "MB/s"),
          Counter(run, "floor_MB/s"), Counter(run, "allocs"),
          Counter(run, "page_KB"));
    }
    std::fflush(stdout);
  }
};

// A folder for the frame files, removed when the benchmark ends.
class TemporaryFolder {
 public:
  TemporaryFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base != nullptr ? base : "/tmp") + "/textreel-bench-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int WriteInput(const char* number, const char* path) {
  const int index = std::atoi(number) - 1;
  if (index < 0 || index >= static_cast<int>(std::size(kCases))) {
    std::fprintf(stderr, "converter_bench: no case %s\n", number);
    return 2;
  }
  std::string error;
  if (!WriteFrameFile(kCases[index], path, error)) {
    std::fprintf(stderr, "converter_bench: cannot write %s: %s\n", path,
                 error.c_str());
    return 1;
  }
  return 0;
}

// The player's own bytes in every player page: its script (the element,
// with its shadow root's markup and style) and the page's style.
std::uint64_t PlayerOwnSize() {
  return player::kPlayerScript.size() + player::kPlayerStyle.size();
}

// The bytes of `gzip -9` of the file at `path`, or 0 when gzip cannot run.
std::uint64_t GzipSize(const std::string& path) {
  const std::string command = "gzip -9 -c '" + path + "'";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return 0;
  std::uint64_t size = 0;
  char buffer[64 * 1024];
  while (const std::size_t read = std::fread(buffer, 1, sizeof buffer, pipe)) {
    size += read;
  }
  return ::pclose(pipe) == 0 ? size : 0;
}

// One conversion of the file at `path` in a child process, so that its
// peak memory is its own: the output's size, the cells an SVG changes, the
// time and the child's peak resident memory.
struct OutputFigures {
  std::uint64_t size = 0;
  std::int64_t changed_cells = 0;
  double milliseconds = 0;
  double peak_mb = 0;
};

OutputFigures Measure(const std::string& path, ConversionSettings settings) {
  int channel[2];
  OutputFigures figures;
  if (::pipe(channel) != 0) return figures;
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(channel[0]);
    auto storage = std::make_unique<ConversionStorage>();
    FileByteSource file;
    DiscardingByteSink sink;
    FixedPageChoice page_choice("page");
    const Clock::time_point start = Clock::now();
    const ConversionResult result =
        ConvertFrameFile(*storage, {file, sink}, path, settings, page_choice);
    OutputFigures measured;
    measured.milliseconds = Seconds(Clock::now() - start) * 1e3;
    if (result.status.ok()) {
      measured.size = result.page_size;
      measured.changed_cells = result.changed_cells;
    }
    const ssize_t written = ::write(channel[1], &measured, sizeof measured);
    ::_exit(written == sizeof measured ? 0 : 1);
  }
  ::close(channel[1]);
  if (child > 0) {
    if (::read(channel[0], &figures, sizeof figures) != sizeof figures) {
      figures = OutputFigures{};
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    figures.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;
  }
  ::close(channel[0]);
  return figures;
}

const char* Verdict(bool met) { return met ? "met" : "NOT MET"; }

// The film, the two small animations and case 1 as pages and SVGs, against
// the size goals: the player page at most 1.5 times gzip -9 of the frame
// file plus the player's own bytes, the film's SVG at most 1.5 MB written
// in under 1 s in under 100 MB, the small ones no larger than another
// maker's SVG of the same kind (10.9 KB and 27.8 KB), case 1's SVG under
// twice its classic page.
int ReportSizes(const std::string& folder) {
  const std::string film = folder + "/film.txt";
  const std::string parrot = folder + "/parrot.txt";
  const std::string donut = folder + "/donut.txt";
  const std::string typical = folder + "/case1.txt";
  std::string error;
  if (!WriteFilmFile(film, error) ||
      !WriteSmallAnimation(kParrot, parrot, error) ||
      !WriteSmallAnimation(kDonut, donut, error)) {
    std::fprintf(stderr, "converter_bench: cannot write a frame file: %s\n",
                 error.c_str());
    return 1;
  }
  const auto settings = [](OutputFormat format, int lines, bool count_line,
                           std::string_view delay) {
    ConversionSettings made;
    made.lines_per_frame = lines;
    made.count_line = count_line;
    made.delay_text.Assign(delay);
    made.format = format;
    made.limits = StreamLimits::kLifted;
    return made;
  };
  const auto kb = [](std::uint64_t bytes) {
    return static_cast<double>(bytes) / 1e3;
  };
  const auto per_cell = [](const OutputFigures& figures) {
    return figures.changed_cells > 0
               ? static_cast<double>(figures.size) /
                     static_cast<double>(figures.changed_cells)
               : 0.0;
  };

  const std::uint64_t file_size = std::filesystem::file_size(film);
  const std::uint64_t gzip_size = GzipSize(film);
  const std::uint64_t player_size = PlayerOwnSize();
  const int film_lines = kFilmRows + 1;
  const OutputFigures classic =
      Measure(film, settings(OutputFormat::kClassic, film_lines, true, "67"));
  const OutputFigures player =
      Measure(film, settings(OutputFormat::kPlayer, film_lines, true, "67"));
  const OutputFigures svg =
      Measure(film, settings(OutputFormat::kSvg, film_lines, true, "67"));
  const double player_goal = 1.5 * static_cast<double>(gzip_size + player_size);
  std::printf(
      "\nthe film (%d frames of %d x %d, %lld ticks), %.0f KB of text, "
      "gzip -9 %.1f KB\n",
      kFilmFrames, kFilmRows, kFilmColumns, static_cast<long long>(kFilmTicks),
      kb(file_size), kb(gzip_size));
  std::printf("classic page --unlimited   %8.1f KB\n", kb(classic.size));
  std::printf(
      "player page                %8.1f KB  goal <= 1.5 x (%.1f + %.1f) = "
      "%.1f KB: %s\n",
      kb(player.size), kb(gzip_size), kb(player_size), player_goal / 1e3,
      Verdict(static_cast<double>(player.size) <= player_goal));
  std::printf("player's script and style %8.1f KB  goal <= 30 KB: %s\n",
              kb(player_size), Verdict(player_size <= 30000));
  {
    // The same bytes as gzip -9 makes of them, as a server sends them.
    const std::string own =
        (std::filesystem::temp_directory_path() / "textreel-player-own.js")
            .string();
    if (std::FILE* file = std::fopen(own.c_str(), "wb")) {
      std::fwrite(player::kPlayerScript.data(), 1, player::kPlayerScript.size(),
                  file);
      std::fwrite(player::kPlayerStyle.data(), 1, player::kPlayerStyle.size(),
                  file);
      std::fclose(file);
      const std::uint64_t own_gzip = GzipSize(own);
      std::filesystem::remove(own);
      std::printf("  gzip -9                  %8.1f KB  goal <= 10 KB: %s\n",
                  kb(own_gzip), Verdict(own_gzip > 0 && own_gzip <= 10000));
    }
  }
  std::printf(
      "SVG                        %8.1f KB  goal <= 1500 KB: %s; %.0f ms "
      "(goal < 1000: %s), peak %.0f MB (goal < 100: %s); %.1f bytes a "
      "changed cell\n",
      kb(svg.size), Verdict(svg.size <= 1500000), svg.milliseconds,
      Verdict(svg.milliseconds < 1000), svg.peak_mb, Verdict(svg.peak_mb < 100),
      per_cell(svg));

  std::printf("\n%-28s %9s %9s %10s %8s\n", "small animations", "SVG KB",
              "goal KB", "", "B/cell");
  const struct {
    const SmallAnimation& animation;
    const std::string& path;
    double goal_kb;
  } smalls[] = {{kParrot, parrot, 10.9}, {kDonut, donut, 27.8}};
  for (const auto& small : smalls) {
    const OutputFigures figures = Measure(
        small.path,
        settings(OutputFormat::kSvg, small.animation.rows, false, "100"));
    char name[64];
    std::snprintf(name, sizeof name, "%s (%d frames of %d x %d)",
                  std::string(small.animation.name).c_str(),
                  small.animation.frames, small.animation.rows,
                  small.animation.columns);
    std::printf("%-28s %9.1f %9.1f %10s %8.1f\n", name, kb(figures.size),
                small.goal_kb, Verdict(kb(figures.size) <= small.goal_kb),
                per_cell(figures));
  }

  const FrameFileCase& first_case = kCases[0];
  const OutputFigures typical_classic =
      Measure(typical, settings(OutputFormat::kClassic,
                                first_case.lines_per_frame, false, "300"));
  const OutputFigures typical_svg = Measure(
      typical,
      settings(OutputFormat::kSvg, first_case.lines_per_frame, false, "300"));
  std::printf(
      "case 1 (%lld frames of %d x %d)  SVG %.1f KB, classic page %.1f KB: "
      "%.2fx (goal < 2x: %s); %.1f bytes a changed cell\n",
      static_cast<long long>(first_case.lines / first_case.lines_per_frame),
      first_case.lines_per_frame, first_case.columns, kb(typical_svg.size),
      kb(typical_classic.size),
      static_cast<double>(typical_svg.size) /
          static_cast<double>(std::max<std::uint64_t>(typical_classic.size, 1)),
      Verdict(typical_svg.size < 2 * typical_classic.size),
      per_cell(typical_svg));
  return 0;
}

int Main(int argc, char** argv) {
  if (argc == 4 && std::string_view(argv[1]) == "--write-input") {
    return WriteInput(argv[2], argv[3]);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;

  TemporaryFolder folder;
  if (folder.path().empty()) {
    std::perror("converter_bench: cannot make a temporary folder");
    return 1;
  }
  int number = 0;
  for (const FrameFileCase& frame_case : kCases) {
    ++number;
    const std::string path =
        folder.path() + "/case" + std::to_string(number) + ".txt";
    std::string error;
    if (!WriteFrameFile(frame_case, path, error)) {
      std::fprintf(stderr, "converter_bench: cannot write %s: %s\n",
                   path.c_str(), error.c_str());
      return 1;
    }
    for (const EncodingMode mode :
         {EncodingMode::kKeyFrame, EncodingMode::kDelta}) {
      const std::string name =
          std::to_string(number) + "-" + std::string(frame_case.name) +
          (mode == EncodingMode::kDelta ? "/delta" : "/keyframe");
      benchmark::RegisterBenchmark(name.c_str(), Convert, frame_case, mode,
                                   OutputFormat::kClassic, path)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(kRepetitions)
          ->ReportAggregatesOnly(true);
    }
    if (frame_case.limits == StreamLimits::kLifted) {
      const std::string name = std::to_string(number) + "-" +
                               std::string(frame_case.name) + "/player";
      benchmark::RegisterBenchmark(name.c_str(), Convert, frame_case,
                                   EncodingMode::kDelta, OutputFormat::kPlayer,
                                   path)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(kRepetitions)
          ->ReportAggregatesOnly(true);
    }
  }
  TableReporter table;
  benchmark::RunSpecifiedBenchmarks(&table);
  benchmark::Shutdown();
  return ReportSizes(folder.path());
}

}  // namespace

}  // namespace textreel::bench

int main(int argc, char** argv) { return textreel::bench::Main(argc, argv); }
