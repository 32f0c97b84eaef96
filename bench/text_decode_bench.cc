// The character road's line decoding on its own: DecodeLine over sets of
// distinct lines (each decoded once a pass, as the reel reader decodes each
// new line once), IsValidUtf8 over a whole text and the survey's count of
// its sequences (Utf8Census), in MB/s of input. The
// floor beside them copies the same bytes into a reused row, the least a
// decoder that keeps every character must do.
//
//   text_decode_bench [benchmark flags]

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/text/text_row.h"
#include "converter/text/utf8.h"

namespace textreel::bench {

namespace {

using text::AppendUtf8;
using text::CellStyle;
using text::DecodeCounts;
using text::DecodeLine;
using text::IsValidUtf8;
using text::TextEncoding;
using text::TextRow;

constexpr int kLines = 20000;
constexpr int kColumns = 80;

// A fixed generator, so that every run decodes the same lines.
class Random {
 public:
  std::uint64_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  std::uint32_t Below(std::uint32_t bound) {
    return static_cast<std::uint32_t>(Next() % bound);
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

char Letter(Random& random) {
  const std::uint32_t k = random.Below(52);
  return static_cast<char>(k < 26 ? 'a' + k : 'A' + k - 26);
}

// Lines of 80 random letters: the file of new rows.
std::vector<std::string> AsciiLines() {
  Random random;
  std::vector<std::string> lines(kLines);
  for (std::string& line : lines) {
    for (int c = 0; c < kColumns; ++c) line += Letter(random);
  }
  return lines;
}

// Letters with a word break and an accented letter now and then, and a
// tab: text that is mostly ASCII but not all of it.
std::vector<std::string> MostlyAsciiLines() {
  Random random;
  std::vector<std::string> lines(kLines);
  for (std::string& line : lines) {
    line += '\t';
    for (int c = 0; c < kColumns - 8; ++c) {
      const std::uint32_t pick = random.Below(16);
      if (pick == 0) {
        line += ' ';
      } else if (pick == 1) {
        AppendUtf8(line, 0xE9);
      } else {
        line += Letter(random);
      }
    }
  }
  return lines;
}

// Lines of 80 code points from one block: box drawing (U+2500 to U+257F)
// or braille patterns (U+2800 to U+28FF).
std::vector<std::string> BlockLines(char32_t first, std::uint32_t size) {
  Random random;
  std::vector<std::string> lines(kLines);
  for (std::string& line : lines) {
    for (int c = 0; c < kColumns; ++c) {
      AppendUtf8(line, first + random.Below(size));
    }
  }
  return lines;
}

// Coloured lines as ANSI art has them: a 256-colour foreground every few
// letters, a reset at the end.
std::vector<std::string> SgrLines() {
  Random random;
  std::vector<std::string> lines(kLines);
  for (std::string& line : lines) {
    int column = 0;
    while (column < kColumns) {
      line += "\x1B[38;5;" + std::to_string(random.Below(256)) + "m";
      const int run = 1 + static_cast<int>(random.Below(6));
      for (int k = 0; k < run && column < kColumns; ++k, ++column) {
        line += Letter(random);
      }
    }
    line += "\x1B[0m";
  }
  return lines;
}

std::int64_t TotalBytes(const std::vector<std::string>& lines) {
  std::int64_t bytes = 0;
  for (const std::string& line : lines) {
    bytes += static_cast<std::int64_t>(line.size());
  }
  return bytes;
}

void Decode(benchmark::State& state, const std::vector<std::string>& lines) {
  TextRow row;
  DecodeCounts counts;
  for (auto _ : state) {
    CellStyle style;
    for (const std::string& line : lines) {
      DecodeLine(line, TextEncoding::kUtf8, style, row, counts);
      benchmark::DoNotOptimize(row.shapes.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(lines));
}

const std::vector<std::string>& Ascii() {
  static const std::vector<std::string> lines = AsciiLines();
  return lines;
}
const std::vector<std::string>& MostlyAscii() {
  static const std::vector<std::string> lines = MostlyAsciiLines();
  return lines;
}
const std::vector<std::string>& BoxDrawing() {
  static const std::vector<std::string> lines = BlockLines(0x2500, 0x80);
  return lines;
}
const std::vector<std::string>& Braille() {
  static const std::vector<std::string> lines = BlockLines(0x2800, 0x100);
  return lines;
}
const std::vector<std::string>& Coloured() {
  static const std::vector<std::string> lines = SgrLines();
  return lines;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += '\n';
  }
  return text;
}

// The floor: every byte copied once into a reused row.
void BM_CopyFloor(benchmark::State& state) {
  const std::vector<std::string>& lines = BoxDrawing();
  TextRow row;
  for (auto _ : state) {
    for (const std::string& line : lines) {
      row.text.assign(line);
      benchmark::DoNotOptimize(row.text.data());
    }
  }
  state.SetBytesProcessed(state.iterations() * TotalBytes(lines));
}
BENCHMARK(BM_CopyFloor);

void BM_DecodeAscii(benchmark::State& state) { Decode(state, Ascii()); }
BENCHMARK(BM_DecodeAscii);

void BM_DecodeMostlyAscii(benchmark::State& state) {
  Decode(state, MostlyAscii());
}
BENCHMARK(BM_DecodeMostlyAscii);

void BM_DecodeBoxDrawing(benchmark::State& state) {
  Decode(state, BoxDrawing());
}
BENCHMARK(BM_DecodeBoxDrawing);

void BM_DecodeBraille(benchmark::State& state) { Decode(state, Braille()); }
BENCHMARK(BM_DecodeBraille);

void BM_DecodeSgrColoured(benchmark::State& state) {
  Decode(state, Coloured());
}
BENCHMARK(BM_DecodeSgrColoured);

void Validate(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(IsValidUtf8(text));
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(text.size()));
}

void BM_IsValidUtf8Ascii(benchmark::State& state) {
  static const std::string text = Joined(Ascii());
  Validate(state, text);
}
BENCHMARK(BM_IsValidUtf8Ascii);

void BM_IsValidUtf8MostlyAscii(benchmark::State& state) {
  static const std::string text = Joined(MostlyAscii());
  Validate(state, text);
}
BENCHMARK(BM_IsValidUtf8MostlyAscii);

void BM_IsValidUtf8BoxDrawing(benchmark::State& state) {
  static const std::string text = Joined(BoxDrawing());
  Validate(state, text);
}
BENCHMARK(BM_IsValidUtf8BoxDrawing);

// The survey's look at the data when the encoding is left to it: every
// sequence counted, in pieces of 32 KiB as the survey reads them.
void Census(benchmark::State& state, const std::string& text) {
  constexpr std::size_t kPiece = 32 * 1024;
  for (auto _ : state) {
    text::Utf8Census census;
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
      census.Feed(std::string_view(text).substr(at, kPiece));
    }
    census.Finish();
    benchmark::DoNotOptimize(census.multibyte());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(text.size()));
}

void BM_Utf8CensusAscii(benchmark::State& state) {
  static const std::string text = Joined(Ascii());
  Census(state, text);
}
BENCHMARK(BM_Utf8CensusAscii);

void BM_Utf8CensusBoxDrawing(benchmark::State& state) {
  static const std::string text = Joined(BoxDrawing());
  Census(state, text);
}
BENCHMARK(BM_Utf8CensusBoxDrawing);

}  // namespace

}  // namespace textreel::bench

BENCHMARK_MAIN();
