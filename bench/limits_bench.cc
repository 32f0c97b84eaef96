// What the textreel command needs of the machine, and where it stops, on
// inputs that cost much: the least address space (`ulimit -v`) in which it
// converts the file of new rows, on one thread and on every processor,
// against the goal of at most twice as much on all of them; its peak
// memory at --jobs 1, at the processors and at 1024, against the goal of no
// more past the processors than at them; and how soon it refuses a classic
// page too long for a browser to play, and with how much memory.
//
//   limits_bench TEXTREEL

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "bench/frame_files.h"

namespace textreel::bench {
namespace {

using Clock = std::chrono::steady_clock;

struct Outcome {
  int exit_status = -1;  // -1: did not end by itself
  double milliseconds = 0;
  double peak_mb = 0;
};

// One run of `arguments` (arguments[0] the program) with its address space
// limited to `address_space` bytes (0: not limited), its output dropped.
Outcome Run(const std::vector<std::string>& arguments,
            std::uint64_t address_space = 0) {
  std::vector<char*> argv(arguments.size() + 1, nullptr);
  std::transform(arguments.begin(), arguments.end(), argv.begin(),
                 [](const std::string& argument) {
                   return const_cast<char*>(argument.c_str());
                 });
  Outcome outcome;
  const Clock::time_point start = Clock::now();
  const pid_t child = ::fork();
  if (child < 0) return outcome;
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    if (address_space > 0) {
      const struct rlimit limit = {address_space, address_space};
      ::setrlimit(RLIMIT_AS, &limit);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child) return outcome;
  outcome.milliseconds =
      std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  outcome.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;
  if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
  return outcome;
}

// The least address space, in MiB within 2, in which `arguments` succeeds.
int LeastAddressSpace(const std::vector<std::string>& arguments) {
  int fails = 4;
  int works = 8192;
  while (works - fails > 2) {
    const int middle = (fails + works) / 2;
    if (Run(arguments, std::uint64_t(middle) << 20).exit_status == 0) {
      works = middle;
    } else {
      fails = middle;
    }
  }
  return works;
}

int Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(CPU_COUNT(&set), 1);
}

// 20 frames of 13 rows of 80 letters, each held for 10000 ticks by its count
// line and each differing from the first in every cell: in keyframe mode
// every tick repeats its 1040 changes, a page of about 760 MB.
bool WriteHeldFrames(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  for (int f = 0; f < 20; ++f) {
    std::fprintf(file, "10000\n");
    for (int r = 0; r < 13; ++r) {
      std::string row(80, ' ');
      for (int c = 0; c < 80; ++c) {
        row[static_cast<std::size_t>(c)] =
            static_cast<char>('a' + (f * 7 + r * 3 + c) % 26);
      }
      std::fprintf(file, "%s\n", row.c_str());
    }
  }
  return std::fclose(file) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

int Main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: limits_bench TEXTREEL\n");
    return 2;
  }
  const std::string textreel = argv[1];
  ScratchFolder folder("limits_bench");
  if (folder.path().empty()) return 1;
  const std::string new_rows = folder.path() + "/new-rows.txt";
  const std::string held = folder.path() + "/held.txt";
  const std::string page = folder.path() + "/page.htm";
  if (!WriteNewRowsFile(new_rows) || !WriteHeldFrames(held)) {
    std::fprintf(stderr, "limits_bench: cannot write the frame files\n");
    return 1;
  }
  const std::string processors = std::to_string(Processors());
  const auto command = [&](const std::vector<std::string>& options,
                           const std::string& jobs) {
    std::vector<std::string> arguments = {textreel, "--lines", "25", "--jobs",
                                          jobs};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.push_back(new_rows);
    arguments.push_back(page);
    return arguments;
  };

  std::printf(
      "\nthe file of new rows: least ulimit -v, one thread against %s "
      "(goal: at most 2x)\n",
      processors.c_str());
  std::printf("%-20s %10s %10s %7s\n", "page", "1 job MiB",
              (processors + " jobs MiB").c_str(), "ratio");
  struct Page {
    const char* name;
    std::vector<std::string> options;
  };
  const Page pages[] = {
      {"classic keyframe", {"--mode", "keyframe", "--unlimited"}},
      {"classic delta", {"--mode", "delta", "--unlimited"}},
      {"player page", {"--format", "player"}},
      {"SVG", {"--format", "svg"}},
  };
  for (const Page& row : pages) {
    const int one = LeastAddressSpace(command(row.options, "1"));
    const int all = LeastAddressSpace(command(row.options, processors));
    const double ratio = static_cast<double>(all) / one;
    std::printf("%-20s %10d %10d %7.2f  %s\n", row.name, one, all, ratio,
                ratio <= 2 ? "met" : "NOT MET");
  }

  std::printf(
      "\nthe file of new rows, classic keyframe page: peak memory, "
      "median of 3 (goal: no more past the processors)\n");
  double at_processors = 0;
  for (const std::string& jobs :
       {std::string("1"), processors, std::string("1024")}) {
    std::vector<double> peaks;
    for (int k = 0; k < 3; ++k) {
      peaks.push_back(Run(command(pages[0].options, jobs)).peak_mb);
    }
    const double peak = Median(peaks);
    if (jobs == processors) at_processors = peak;
    std::printf("--jobs %-6s %8.0f MB", jobs.c_str(), peak);
    if (jobs == "1024") {
      std::printf("  %s", peak <= at_processors * 1.1 ? "met" : "NOT MET");
    }
    std::printf("\n");
  }

  std::printf(
      "\na classic keyframe page of about 760 MB, past what browsers "
      "play: refused\n");
  std::filesystem::remove(page);
  const Outcome refused =
      Run({textreel, "--lines", "14", "--count-line", "--mode", "keyframe",
           "--unlimited", held, page});
  const bool none_left =
      !std::filesystem::exists(page) &&
      std::distance(std::filesystem::directory_iterator(folder.path()),
                    std::filesystem::directory_iterator()) == 2;
  std::printf("exit status %d after %.0f ms, peak %.0f MB, %s\n",
              refused.exit_status, refused.milliseconds, refused.peak_mb,
              none_left ? "no page and no temporary file left" : "FILES LEFT");
  return 0;
}

}  // namespace
}  // namespace textreel::bench

int main(int argc, char** argv) { return textreel::bench::Main(argc, argv); }
