// Many runs in one process, as the desktop programs make them: a thousand
// conversions over varied frame files on one storage allocate nothing while
// the stream limits hold, and a file converted twice, with other runs in
// between, gives the same page both times.
//
// It links the counting operator new of tests/support, so it is a test
// program of its own.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "converter/byte_io.h"
#include "converter/classic/conversion_run.h"
#include "converter/classic/page_writer.h"
#include "converter/file_io.h"
#include "tests/fault/fault_support.h"
#include "tests/support/allocation_counter.h"

namespace textreel {
namespace {

// Keeps a hash of the last committed page and its size; allocates nothing.
class HashingSink : public ByteSink {
 public:
  Status Begin(std::string_view) override {
    pending_ = kOffset;
    pending_size_ = 0;
    return Status();
  }
  Status Write(std::string_view bytes) override {
    for (const char byte : bytes) {
      pending_ = (pending_ ^ static_cast<unsigned char>(byte)) * kPrime;
    }
    pending_size_ += bytes.size();
    return Status();
  }
  Status Commit() override {
    hash_ = pending_;
    size_ = pending_size_;
    return Status();
  }
  void Abort() override {}

  std::uint64_t hash() const { return hash_; }
  std::size_t size() const { return size_; }

 private:
  static constexpr std::uint64_t kOffset = 14695981039346656037ull;
  static constexpr std::uint64_t kPrime = 1099511628211ull;
  std::uint64_t pending_ = kOffset;
  std::uint64_t hash_ = 0;
  std::size_t pending_size_ = 0;
  std::size_t size_ = 0;
};

struct Input {
  std::string frames;
  ConversionSettings settings;
  EncodingMode mode = EncodingMode::kDelta;
  bool from_disk = false;
  std::string path;  // on disk, when from_disk
};

// A varied frame file for input `k`: sizes from empty to several read
// buffers, every kind of line end, widths up to past 255, held frames, and
// some files that fill the capped streams.
std::string FrameFileFor(int k) {
  static const char* const kLineEnds[] = {"\r\n", "\r", "\n"};
  std::uint32_t seed = 2166136261u ^ static_cast<std::uint32_t>(k);
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  const int lines =
      k % 25 == 0 ? 0 : static_cast<int>(next() % (k % 7 == 0 ? 4000 : 200));
  const int width = static_cast<int>(next() % (k % 11 == 0 ? 300 : 80));
  std::string frames;
  for (int line = 0; line < lines; ++line) {
    const int length = width == 0 ? 0 : static_cast<int>(next() % (width + 1));
    for (int column = 0; column < length; ++column) {
      // Mostly a moving pattern, now and then a byte of any value.
      const std::uint32_t pick = next();
      char byte = static_cast<char>('a' + (column + line / 3) % 26);
      if (pick % 17 == 0) byte = static_cast<char>(pick >> 8);
      if (byte == '\r' || byte == '\n' || byte == '\x1A') byte = '.';
      frames += byte;
    }
    frames += kLineEnds[(k + line) % 3];
  }
  if (k % 13 == 0) frames += "\x1A ignored after the end";
  return frames;
}

TEST(ManyRuns, AThousandRunsAllocateNothingAndRepeatTheirPages) {
  // Sanity: the counter sees an allocation.
  const std::uint64_t before = testing::AllocationCount();
  // Called directly, so that no compiler may leave the allocation out.
  ::operator delete(::operator new(sizeof(int)));
  ASSERT_EQ(testing::AllocationCount(), before + 1);

  testing::TemporaryFolder folder;
  constexpr int kFiles = 500;
  std::vector<Input> inputs(kFiles);
  for (int k = 0; k < kFiles; ++k) {
    Input& input = inputs[static_cast<std::size_t>(k)];
    input.frames = FrameFileFor(k);
    input.settings.lines_per_frame = 1 + (k * 7) % 50;
    input.settings.mode =
        k % 2 == 0 ? EncodingMode::kDelta : EncodingMode::kKeyFrame;
    input.from_disk = k % 5 == 0;
    if (input.from_disk) {
      input.path = folder.Path("frames-" + std::to_string(k) + ".txt");
      testing::WriteFileBytes(input.path, input.frames);
    }
  }
  const std::string page_path = folder.Path("page.htm");

  // Everything a run touches is made before counting starts.
  auto storage = std::make_unique<ConversionStorage>();
  auto source = std::make_unique<MemoryByteSource>();
  auto file_source = std::make_unique<FileByteSource>();
  auto sink = std::make_unique<HashingSink>();
  auto file_sink = std::make_unique<AtomicFileSink>();
  std::vector<std::uint64_t> first_hash(kFiles), second_hash(kFiles);
  std::vector<int> failures;
  failures.reserve(2 * kFiles);
  std::int64_t frames_dropped = 0;

  const auto convert = [&](int k) -> std::uint64_t {
    const Input& input = inputs[static_cast<std::size_t>(k)];
    source->SetBytes(input.frames);
    ByteSource& frame_file =
        input.from_disk ? static_cast<ByteSource&>(*file_source) : *source;
    const RunResult run =
        ConversionRun(*storage, frame_file, input.path, input.settings);
    if (!run.status.ok()) {
      failures.push_back(k);
      return 0;
    }
    frames_dropped += run.frame_count - run.frames_kept;
    const Status written = WritePage(
        *sink, "page.htm", storage->frame_store, input.settings.lines_per_frame,
        run.frame_width, storage->change_list.position_stream(),
        storage->change_list.character_stream(), "300", input.settings.mode);
    if (!written.ok()) failures.push_back(k);
    // Every tenth page also goes to a real file, renamed into place.
    if (k % 10 == 3) {
      const Status on_disk = WritePage(
          *file_sink, page_path, storage->frame_store,
          input.settings.lines_per_frame, run.frame_width,
          storage->change_list.position_stream(),
          storage->change_list.character_stream(), "300", input.settings.mode);
      if (!on_disk.ok()) failures.push_back(k);
    }
    return sink->hash();
  };

  const std::uint64_t counted_from = testing::AllocationCount();
  for (int k = 0; k < kFiles; ++k) first_hash[k] = convert(k);
  // The second round goes backwards, so each file follows another one.
  for (int k = kFiles - 1; k >= 0; --k) second_hash[k] = convert(k);
  const std::uint64_t made = testing::AllocationCount() - counted_from;

  EXPECT_EQ(made, 0u) << "allocations during 1000 capped runs";
  EXPECT_TRUE(failures.empty()) << "first failing input: " << failures[0];
  EXPECT_GT(frames_dropped, 0) << "no input reached the stream limits";
  for (int k = 0; k < kFiles; ++k) {
    EXPECT_EQ(first_hash[k], second_hash[k]) << "input " << k;
  }
  EXPECT_EQ(folder.Entries().size(), static_cast<std::size_t>(kFiles / 5 + 1));
}

}  // namespace
}  // namespace textreel
