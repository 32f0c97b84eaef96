#include "tests/converter/test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "converter/classic/page_writer.h"

namespace textreel::testing {

::testing::AssertionResult SameBytes(std::string_view expected,
                                     std::string_view actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  const std::size_t limit = std::min(expected.size(), actual.size());
  std::size_t at = 0;
  while (at < limit && expected[at] == actual[at]) ++at;
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < at; ++i) {
    if (expected[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  auto line_of = [line_start](std::string_view text) {
    if (line_start >= text.size()) return std::string("<end>");
    const std::size_t end = text.find('\n', line_start);
    return std::string(text.substr(line_start, end - line_start));
  };
  return ::testing::AssertionFailure()
         << "first difference at line " << line << ", column "
         << (at - line_start + 1) << " (byte " << at
         << ")\n  expected: " << line_of(expected)
         << "\n  actual:   " << line_of(actual) << "\n  sizes: expected "
         << expected.size() << ", actual " << actual.size();
}

Status ChunkedByteSource::Open(std::string_view) {
  open_ = true;
  position_ = 0;
  return Status();
}

ReadResult ChunkedByteSource::Read(char* buffer, std::size_t capacity) {
  if (++reads_ == failing_read_) return {0, EIO};
  const std::size_t count =
      std::min({capacity, chunk_, bytes_.size() - position_});
  std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  return {count, 0};
}

std::unique_ptr<ByteSource> ChunkedByteSource::Another() {
  return std::make_unique<ChunkedByteSource>(bytes_, chunk_);
}

Status ChunkedByteSource::Rewind() {
  if (!replacement_.empty()) bytes_ = std::move(replacement_);
  replacement_.clear();
  position_ = 0;
  return Status();
}

void ChunkedByteSource::Close() { open_ = false; }

ConversionStorage& SharedStorage() {
  static ConversionStorage storage;
  return storage;
}

Conversion Convert(std::string_view frame_file, int lines_per_frame,
                   EncodingMode mode, StreamLimits limits,
                   std::string_view delay_text) {
  ConversionSettings settings;
  settings.lines_per_frame = lines_per_frame;
  settings.delay_text.Assign(delay_text);
  settings.mode = mode;
  settings.limits = limits;
  return Convert(frame_file, settings);
}

Conversion Convert(std::string_view frame_file,
                   const ConversionSettings& settings, const WorkSplit& split) {
  MemoryByteSource source(frame_file);
  Conversion conversion;
  conversion.run = ConversionRun(SharedStorage(), source, "frames.txt",
                                 settings, nullptr, split);
  if (!conversion.run.status.ok()) return conversion;
  MemoryByteSink sink;
  const ChangeList& changes = SharedStorage().change_list;
  const Status written =
      WritePage(sink, "page.htm", SharedStorage().frame_store,
                conversion.run.frame_height, conversion.run.frame_width,
                changes.position_pieces(), changes.character_pieces(),
                settings.delay_text.view(), settings.mode);
  EXPECT_TRUE(written.ok()) << written.Message();
  conversion.page = sink.page();
  return conversion;
}

ConversionSettings Lines(int lines, OutputFormat format) {
  ConversionSettings settings;
  settings.lines_per_frame = lines;
  settings.format = format;
  return settings;
}

ConversionSettings Separated(std::string_view separator, OutputFormat format) {
  ConversionSettings settings;
  settings.format = format;
  settings.separated = true;
  settings.separator.Assign(separator);
  return settings;
}

ConversionSettings WithCountLine(ConversionSettings settings) {
  settings.count_line = true;
  return settings;
}

ConversionSettings Skipping(ConversionSettings settings, std::int64_t lines) {
  settings.skip_lines = lines;
  return settings;
}

ConversionSettings Range(ConversionSettings settings, std::int64_t first,
                         std::int64_t last) {
  settings.first_frame = first;
  settings.last_frame = last;
  return settings;
}

std::ostream& operator<<(std::ostream& out, const Frame& frame) {
  out << frame.ticks << " tick(s):";
  for (const std::string& row : frame.rows) out << " [" << row << "]";
  return out;
}

}  // namespace textreel::testing
