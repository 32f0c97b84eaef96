// What the benchmarks share besides their frame files: a sink that only
// counts a page's bytes, a scratch folder for the files they write, and
// the runs of the textreel command against the floor of its job (read the
// input once, write the page once, fsync, rename).

#ifndef TEXTREEL_BENCH_BENCH_SUPPORT_H_
#define TEXTREEL_BENCH_BENCH_SUPPORT_H_

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/byte_io.h"

namespace textreel::bench {

// A folder of its own under $TMPDIR (or /tmp), named after `program`, and
// removed with all it holds when the object goes. path() is empty when it
// could not be made; the reason was then printed.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view program);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start);

// The middle value of `values`, which must not be empty.
double Median(std::vector<double> values);

// One run of the floor: `input` read once through `buffer`, `page_size`
// bytes written from it to a temporary file beside `page`, synced, renamed
// onto `page`. Returns the milliseconds, or a negative number on failure.
double FloorRun(const std::string& input, std::uint64_t page_size,
                const std::string& page, std::vector<char>& buffer);

struct CommandRun {
  // Negative where the command did not run or did not exit 0.
  double milliseconds = -1;
  double peak_mb = 0;
};

// One run of `arguments` (arguments[0] the program), its time and peak
// resident memory.
CommandRun RunCommand(const std::vector<std::string>& arguments);

// `runs` runs of `arguments`: the median time and the largest peak; a
// negative time where a run failed.
CommandRun MedianRun(const std::vector<std::string>& arguments, int runs);

// The folder a benchmark writes its files to: `given` when not empty
// (made, and kept), else a scratch folder for `program` held in
// `scratch`; empty where it cannot be made.
std::string BenchFolder(const char* given, std::string_view program,
                        std::optional<ScratchFolder>& scratch);

// `work()` in a process of its own, its figure handed back (0 where the
// process failed): a child started later shares this process's memory
// until it runs the program it starts, and the memory `work` took would
// count in that child's peak.
double InProcessOfItsOwn(const std::function<double()>& work);

}  // namespace textreel::bench

#endif  // TEXTREEL_BENCH_BENCH_SUPPORT_H_
