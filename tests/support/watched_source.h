// A frame file in memory whose reads are watched: the source's own and
// those of every reader made of it to read parts at once (Another), each
// told to a callback first, from whichever thread reads. For tests of what
// a run does on its threads.

#ifndef TEXTREEL_TESTS_SUPPORT_WATCHED_SOURCE_H_
#define TEXTREEL_TESTS_SUPPORT_WATCHED_SOURCE_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>

#include "converter/byte_io.h"

namespace textreel::testing {

class WatchedSource : public ByteSource {
 public:
  // `on_read(by_part_reader)` runs before each read; it may throw.
  WatchedSource(std::string_view bytes, std::function<void(bool)> on_read)
      : bytes_(bytes), on_read_(std::move(on_read)) {}

  Status Open(std::string_view path) override {
    open_ = true;
    return bytes_.Open(path);
  }
  ReadResult Read(char* buffer, std::size_t capacity) override {
    on_read_(false);
    return bytes_.Read(buffer, capacity);
  }
  Status Rewind() override { return bytes_.Rewind(); }
  Status Seek(std::uint64_t offset) override { return bytes_.Seek(offset); }
  void Close() override {
    open_ = false;
    bytes_.Close();
  }
  std::uint64_t KnownSize() const override { return bytes_.KnownSize(); }
  std::unique_ptr<ByteSource> Another() override {
    ++readers_;
    return std::make_unique<PartReader>(bytes_.Another(), on_read_);
  }

  bool open() const { return open_; }
  // The readers made for parts.
  std::size_t readers() const { return readers_; }

 private:
  class PartReader : public ByteSource {
   public:
    PartReader(std::unique_ptr<ByteSource> bytes,
               const std::function<void(bool)>& on_read)
        : bytes_(std::move(bytes)), on_read_(on_read) {}

    Status Open(std::string_view path) override { return bytes_->Open(path); }
    ReadResult Read(char* buffer, std::size_t capacity) override {
      on_read_(true);
      return bytes_->Read(buffer, capacity);
    }
    Status Rewind() override { return bytes_->Rewind(); }
    Status Seek(std::uint64_t offset) override { return bytes_->Seek(offset); }
    void Close() override { bytes_->Close(); }

   private:
    std::unique_ptr<ByteSource> bytes_;
    const std::function<void(bool)>& on_read_;
  };

  MemoryByteSource bytes_;
  const std::function<void(bool)> on_read_;
  std::atomic<std::size_t> readers_ = 0;
  bool open_ = false;
};

}  // namespace textreel::testing

#endif  // TEXTREEL_TESTS_SUPPORT_WATCHED_SOURCE_H_
