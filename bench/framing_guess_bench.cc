// The framing guess on its own, over films held in memory, in MB/s of
// input: a film of frames that its period frames (the rule that looks
// hardest at its lines) and prose it cannot frame (every rule tried, then
// one frame), beside the floor, a tally of the same lines, which a guess
// of a file past its look must make too. The memory it takes is the same
// for every size past its look, the lines looked at being kept as a few
// numbers each.
//
//   framing_guess_bench [benchmark flags]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "converter/byte_io.h"
#include "converter/reading/framing_guess.h"
#include "converter/reading/line_source.h"

namespace textreel::bench {

namespace {

// Frames of 12 lines, a ball moving over a ground, blank rows under it:
// `megabytes` of them.
std::string Film(int megabytes) {
  std::string film;
  for (int frame = 0; film.size() < std::size_t(megabytes) << 20; ++frame) {
    for (int row = 0; row < 12; ++row) {
      if (row == frame % 8) {
        film += std::string(static_cast<std::size_t>(frame % 30), ' ') + "(o)";
      } else if (row == 10) {
        film += std::string(40, '~');
      }
      film += '\n';
    }
  }
  return film;
}

// Lines of many lengths that repeat nothing, `megabytes` of them.
std::string Prose(int megabytes) {
  std::string prose;
  for (std::uint64_t k = 0; prose.size() < std::size_t(megabytes) << 20; ++k) {
    prose += std::string(static_cast<std::size_t>(20 + k * 37 % 59),
                         static_cast<char>('a' + k % 26));
    prose += '\n';
  }
  return prose;
}

void Run(benchmark::State& state, const std::string& bytes, bool guess) {
  for (auto _ : state) {
    MemoryByteSource memory(bytes);
    LineSource source(memory);
    if (!source.Open("frames.txt").ok()) state.SkipWithError("cannot open");
    if (guess) {
      benchmark::DoNotOptimize(GuessFraming(source, kMaxPlayerLinesPerFrame));
    } else {
      benchmark::DoNotOptimize(source.TallyRemainingLines());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}

void GuessFilm(benchmark::State& state) {
  Run(state, Film(static_cast<int>(state.range(0))), true);
}
void GuessProse(benchmark::State& state) {
  Run(state, Prose(static_cast<int>(state.range(0))), true);
}
void TallyFilm(benchmark::State& state) {
  Run(state, Film(static_cast<int>(state.range(0))), false);
}

BENCHMARK(GuessFilm)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(GuessProse)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(TallyFilm)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace textreel::bench

BENCHMARK_MAIN();
