/*
 * Builds synthetic terminal input by appending text and escape sequences to a string. The size is
 * checked only between whole pieces, so a stream may run past the request but its last piece is
 * not cut short. Functions with random content each start a fresh generator from the same seed, so
 * one call does not alter the next.
 */
#include "bench/terminal_streams.h"

#include <cstdint>
#include <iterator>
#include <string_view>

namespace textreel::bench {
namespace {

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
  // The seed must not be zero, since shifts and xors would keep it at zero.
  std::uint64_t state_ = 0x9E3779B97F4A7C15u;
};

}  // namespace

std::string ListingStream(std::size_t bytes) {
  Random random;
  std::string stream;
  while (stream.size() < bytes) {
    for (int file = 0; file < 4; ++file) {
      stream += "\x1B[0";
      if (random.Below(3) == 0) stream += ";1";
      // Numbers from 10000 to 99999 keep the names equally wide.
      stream += ";3" + std::to_string(1 + random.Below(7)) + "mfile_" +
                std::to_string(10000 + random.Below(90000)) + ".txt\x1B[0m  ";
    }
    stream += "\r\n";
  }
  return stream;
}

std::string ProgressBarStream(std::size_t bytes) {
  std::string stream;
  while (stream.size() < bytes) {
    // Step 20 draws 20 marks and 30 blanks, then 40%, so the bar keeps its width.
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

std::string FullScreenStream(std::size_t bytes) {
  Random random;
  const std::string_view kGlyphs[] = {"a", "b", " ", "\u2500", "\u2502", "x"};
  std::string stream = "\x1B[?1049h";
  while (stream.size() < bytes) {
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
  // Added after the size check, so even a request for zero bytes leaves the alternate screen.
  return stream + "\x1B[?1049l";
}

std::string WideTextStream(std::size_t bytes) {
  std::string stream;
  while (stream.size() < bytes) {
    stream +=
        "\u6F22\u5B57\u304B\u306A e\u0301 caf\u00E9 \U0001F600 "
        "\U0001F468\u200D\U0001F469\u200D\U0001F467 \u2764\uFE0F\r\n";
  }
  return stream;
}

}  // namespace textreel::bench
