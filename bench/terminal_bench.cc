// The terminal emulator on its own: streams of the kinds recordings hold
// (a shell's coloured listing, a progress bar redrawn in place, a
// full-screen program drawing the alternate screen with cursor moves and
// colours, text of wide characters and marks), fed in pieces of 4 KiB as
// a recording's events come, in MB/s of input.
//
//   terminal_bench [benchmark flags]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/terminal/terminal.h"

namespace textreel::bench {

namespace {

constexpr std::size_t kStreamBytes = 4 << 20;
constexpr std::size_t kPiece = 4096;

// A fixed generator, so that every run feeds the same bytes.
class Random {
 public:
  std::uint32_t Below(std::uint32_t bound) {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return static_cast<std::uint32_t>(state_ % bound);
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

std::string Listing() {
  Random random;
  std::string stream;
  while (stream.size() < kStreamBytes) {
    for (int file = 0; file < 4; ++file) {
      stream += "\x1B[0";
      if (random.Below(3) == 0) stream += ";1";
      stream += ";3" + std::to_string(1 + random.Below(7)) + "mfile_" +
                std::to_string(10000 + random.Below(90000)) + ".txt\x1B[0m  ";
    }
    stream += "\r\n";
  }
  return stream;
}

std::string ProgressBar() {
  std::string stream;
  while (stream.size() < kStreamBytes) {
    for (int done = 0; done <= 50; ++done) {
      stream += "\r\x1B[32m[" +
                std::string(static_cast<std::size_t>(done), '#') +
                std::string(static_cast<std::size_t>(50 - done), ' ') +
                "]\x1B[0m " + std::to_string(done * 2) + "%";
    }
    stream += "\r\n";
  }
  return stream;
}

std::string FullScreen() {
  Random random;
  const std::string_view kGlyphs[] = {"a", "b", " ", "\u2500", "\u2502", "x"};
  std::string stream = "\x1B[?1049h";
  while (stream.size() < kStreamBytes) {
    stream += "\x1B[?2026h\x1B[H";
    for (int row = 1; row <= 24; ++row) {
      stream += "\x1B[" + std::to_string(row) + ";1H\x1B[48;5;" +
                std::to_string(16 + random.Below(216)) + "m";
      for (int column = 0; column < 80; ++column) {
        stream += kGlyphs[random.Below(std::size(kGlyphs))];
      }
      stream += "\x1B[0m";
    }
    stream += "\x1B[?2026l";
  }
  return stream + "\x1B[?1049l";
}

std::string WideText() {
  std::string stream;
  while (stream.size() < kStreamBytes) {
    stream +=
        "\u6F22\u5B57\u304B\u306A e\u0301 caf\u00E9 \U0001F600 "
        "\U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F\r\n";
  }
  return stream;
}

// Feeds the stream `make` gives, made once, in pieces.
void Feed(benchmark::State& state, std::string (*make)()) {
  const std::string stream = make();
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

BENCHMARK_CAPTURE(Feed, Listing, &Listing)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Feed, ProgressBar, &ProgressBar)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Feed, FullScreen, &FullScreen)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Feed, WideText, &WideText)->Unit(benchmark::kMillisecond);

}  // namespace

}  // namespace textreel::bench

BENCHMARK_MAIN();
