// A byte source over bytes in memory that serves reads of at most a chosen
// size, for the fuzz targets: the readers' refills then fall inside line
// ends, long lines, sequences and the end-of-data byte. What is read from
// it is left to the targets.

#ifndef TEXTREEL_FUZZ_CHUNKED_SOURCE_H_
#define TEXTREEL_FUZZ_CHUNKED_SOURCE_H_

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "converter/byte_io.h"

namespace textreel::fuzz {

// Serves the bytes in reads of at most `chunk` bytes, so that the reader's
// refills fall inside line ends, long lines and the end-of-data byte. From
// the first Rewind on it can serve other bytes, as a file rewritten between
// two passes.
class ChunkedSource : public ByteSource {
 public:
  ChunkedSource(std::string_view bytes, std::size_t chunk)
      : bytes_(bytes), later_bytes_(bytes), chunk_(chunk) {}
  ChunkedSource(std::string_view bytes, std::string_view later_bytes,
                std::size_t chunk)
      : bytes_(bytes), later_bytes_(later_bytes), chunk_(chunk) {}

  Status Open(std::string_view) override {
    position_ = 0;
    return Status();
  }
  ReadResult Read(char* buffer, std::size_t capacity) override {
    const std::size_t count =
        std::min({capacity, chunk_, bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return {count, 0};
  }
  Status Rewind() override {
    position_ = 0;
    bytes_ = later_bytes_;
    return Status();
  }
  void Close() override { position_ = 0; }
  // The bytes of the passes after the first, in the same reads.
  std::unique_ptr<ByteSource> Another() override {
    return std::make_unique<ChunkedSource>(later_bytes_, chunk_);
  }

 private:
  std::string_view bytes_;
  std::string_view later_bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_CHUNKED_SOURCE_H_
