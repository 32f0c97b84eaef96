// Helpers shared by the converter's tests: byte literals, a source that
// hands out bytes in small pieces or fails on cue, whole-page comparison
// with the place of the first difference, and one conversion in memory.
// Files and fixtures come from tests/support/test_files.h.

#ifndef TEXTREEL_TESTS_CONVERTER_TEST_SUPPORT_H_
#define TEXTREEL_TESTS_CONVERTER_TEST_SUPPORT_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "converter/byte_io.h"
#include "converter/classic/conversion_run.h"
#include "converter/settings.h"
#include "converter/work_split.h"
#include "tests/support/test_files.h"

namespace textreel::testing {

// The bytes of a string literal, NULs included: Bytes("a\0b").
template <std::size_t N>
std::string Bytes(const char (&literal)[N]) {
  return std::string(literal, N - 1);
}

// Passes when the two byte strings are equal; otherwise names the line and
// column of the first difference and shows both lines.
::testing::AssertionResult SameBytes(std::string_view expected,
                                     std::string_view actual);

// Serves fixed bytes at most `chunk` bytes per read, so that every buffer
// boundary falls somewhere inside a line end. Can fail the n-th read.
class ChunkedByteSource : public ByteSource {
 public:
  ChunkedByteSource(std::string bytes, std::size_t chunk)
      : bytes_(std::move(bytes)), chunk_(chunk) {}

  // The read with this number (counted from 1 over the source's life)
  // fails with EIO.
  void FailRead(int number) { failing_read_ = number; }
  // From the next Rewind on, serves `bytes` instead.
  void ReplaceOnRewind(std::string bytes) { replacement_ = std::move(bytes); }

  Status Open(std::string_view path) override;
  ReadResult Read(char* buffer, std::size_t capacity) override;
  Status Rewind() override;
  void Close() override;
  // The same bytes in the same reads, without the failures.
  std::unique_ptr<ByteSource> Another() override;
  std::uint64_t KnownSize() const override { return bytes_.size(); }

  int reads() const { return reads_; }
  bool open() const { return open_; }

 private:
  std::string bytes_;
  std::string replacement_;
  std::size_t chunk_;
  std::size_t position_ = 0;
  int reads_ = 0;
  int failing_read_ = 0;
  bool open_ = false;
};

struct Conversion {
  RunResult run;
  std::string page;
};

// Converts `frame_file` in memory with the given settings and writes the
// page into memory, on one storage shared by all tests as by a program.
Conversion Convert(std::string_view frame_file, int lines_per_frame,
                   EncodingMode mode,
                   StreamLimits limits = StreamLimits::kCapped,
                   std::string_view delay_text = "300");

// The same with any settings, and the work split as `split` says.
Conversion Convert(std::string_view frame_file,
                   const ConversionSettings& settings,
                   const WorkSplit& split = WorkSplit{});

ConversionStorage& SharedStorage();

// A frame as a reader hands it out, for the readers' tables: its ticks and
// its rows as text.
struct Frame {
  int ticks;
  std::vector<std::string> rows;

  friend bool operator==(const Frame&, const Frame&) = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& frame);

// Framing settings for the readers' tables: every `lines` lines a frame, or
// frames between separator lines, for the format given; and the same with
// a count line, a header of `lines` lines, or a range of frames.
ConversionSettings Lines(int lines,
                         OutputFormat format = OutputFormat::kClassic);
ConversionSettings Separated(std::string_view separator,
                             OutputFormat format = OutputFormat::kClassic);
ConversionSettings WithCountLine(ConversionSettings settings);
ConversionSettings Skipping(ConversionSettings settings, std::int64_t lines);
ConversionSettings Range(ConversionSettings settings, std::int64_t first,
                         std::int64_t last);

}  // namespace textreel::testing

#endif  // TEXTREEL_TESTS_CONVERTER_TEST_SUPPORT_H_
