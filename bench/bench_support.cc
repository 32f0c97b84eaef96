/*
 * Times a job two ways for the benchmarks: as bare file system calls in this process, and as a
 * command started in a child process. Both measure wall time on the same steady clock and report
 * failure as a negative time, so a caller checks the sign before using a figure. Repeated command
 * runs are reduced to one median, and the folder helpers supply a place for the files involved.
 */
#include "bench/bench_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

extern char** environ;

namespace textreel::bench {

ScratchFolder::ScratchFolder(std::string_view program) {
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base != nullptr ? base : "/tmp") + "/" +
                       std::string(program) + "-XXXXXX";
  // mkdtemp overwrites the six X characters in place, so `folder` holds the real name only after
  // this call succeeds. path_ is set after that, which keeps the destructor from removing a folder
  // that was never made.
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror(
        (std::string(program) + ": cannot make a temporary folder").c_str());
    return;
  }
  path_ = folder;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  // With an even count this is the upper of the two middle values, not their mean: for 1, 2, 3, 4
  // the index is 2 and the result 3.
  return values[values.size() / 2];
}

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start)
      .count();
}

double FloorRun(const std::string& input, std::uint64_t page_size,
                const std::string& page, std::vector<char>& buffer) {
  const Clock::time_point start = Clock::now();
  const int in = ::open(input.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return -1;
  ssize_t got = 0;
  while ((got = ::read(in, buffer.data(), buffer.size())) > 0) {
  }
  ::close(in);
  if (got < 0) return -1;

  const std::string temporary = page + ".floor-tmp";
  const int out =
      ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) return -1;
  // What is written, not what it says, is what costs.
  std::uint64_t left = page_size;
  bool ok = true;
  while (ok && left > 0) {
    const ssize_t put = ::write(
        out, buffer.data(),
        static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
    // A write may take fewer bytes than asked, so only what was taken is subtracted. With a
    // 1048576-byte buffer and a page of 2500000, full writes leave 1451424, then 402848, then 0.
    ok = put > 0;
    if (ok) left -= static_cast<std::uint64_t>(put);
  }
  ok = ok && ::fsync(out) == 0;
  // close stands before `&& ok` so that the descriptor is released even when a write or fsync
  // failed.
  ok = ::close(out) == 0 && ok;
  ok = ok && ::rename(temporary.c_str(), page.c_str()) == 0;
  return ok ? MillisecondsSince(start) : -1;
}

CommandRun RunCommand(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  CommandRun run;
  const Clock::time_point start = Clock::now();
  pid_t child = 0;
  // posix_spawn does not search PATH, so arguments[0] must be a path to the program.
  if (::posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) !=
      0) {
    return run;
  }
  int status = 0;
  struct rusage usage {};
  if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    return run;
  }
  run.milliseconds = MillisecondsSince(start);
  // Linux gives ru_maxrss in kilobytes, so 51200 becomes 50 MB.
  run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;
  return run;
}

double InProcessOfItsOwn(const std::function<double()>& work) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return 0;
  const pid_t child = ::fork();
  if (child == 0) {
    const double figure = work();
    const ssize_t written = ::write(pipe_ends[1], &figure, sizeof figure);
    ::_exit(written == sizeof figure ? 0 : 1);
  }
  ::close(pipe_ends[1]);
  double figure = 0;
  // The parent's write end is closed by now, so a child that dies without writing gives end of
  // file here instead of a hang.
  if (child < 0 ||
      ::read(pipe_ends[0], &figure, sizeof figure) != sizeof figure) {
    figure = 0;
  }
  ::close(pipe_ends[0]);
  if (child > 0) ::waitpid(child, nullptr, 0);
  return figure;
}

}  // namespace textreel::bench

namespace textreel::bench {

CommandRun MedianRun(const std::vector<std::string>& arguments, int runs) {
  std::vector<double> times;
  CommandRun most;
  for (int run = 0; run < runs; ++run) {
    const CommandRun one = RunCommand(arguments);
    if (one.milliseconds < 0) return one;
    times.push_back(one.milliseconds);
    most.peak_mb = std::max(most.peak_mb, one.peak_mb);
  }
  most.milliseconds = Median(times);
  return most;
}

std::string BenchFolder(const char* given, std::string_view program,
                        std::optional<ScratchFolder>& scratch) {
  if (given != nullptr && *given != '\0') {
    std::error_code error;
    std::filesystem::create_directories(given, error);
    return error ? std::string() : std::string(given);
  }
  // The caller's optional owns the folder, so the returned path is good only while `scratch` keeps
  // its value.
  scratch.emplace(program);
  return scratch->path();
}

}  // namespace textreel::bench
