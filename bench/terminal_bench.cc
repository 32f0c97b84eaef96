// The terminal emulator on its own: streams of the kinds recordings hold
// (a shell's coloured listing, a progress bar redrawn in place, a
// full-screen program drawing the alternate screen with cursor moves and
// colours, text of wide characters and marks), fed in pieces of 4 KiB as
// a recording's events come, in MB/s of input.
//
//   terminal_bench [benchmark flags]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "bench/terminal_streams.h"
#include "converter/terminal/terminal.h"

namespace textreel::bench {

namespace {

constexpr std::size_t kStreamBytes = 4 << 20;
constexpr std::size_t kPiece = 4096;

// Feeds the stream `make` gives, made once, in pieces.
void Feed(benchmark::State& state, std::string (*make)(std::size_t)) {
  const std::string stream = make(kStreamBytes);
  for (auto _ : state) {
    terminal::Terminal terminal(80, 25);
    for (std::size_t at = 0; at < stream.size(); at += kPiece) {
      terminal.Feed(std::string_view(stream).substr(at, kPiece));
    }
    benchmark::DoNotOptimize(terminal.cursor());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(stream.size()));
}

BENCHMARK_CAPTURE(Feed, Listing, &ListingStream)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Feed, ProgressBar, &ProgressBarStream)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Feed, FullScreen, &FullScreenStream)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Feed, WideText, &WideTextStream)
    ->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace textreel::bench

BENCHMARK_MAIN();
