// The storage of one change stream: a byte string that grows only when it
// must, and into which an entry is written where it stands.
//
// Reserve once at the full capped size and no append allocates; with the
// limits lifted the stream doubles as it fills, like std::string.

#ifndef TEXTREEL_CONVERTER_INTERNAL_BYTE_STREAM_H_
#define TEXTREEL_CONVERTER_INTERNAL_BYTE_STREAM_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace textreel::internal {

class ByteStream {
 public:
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_.get(), size_}; }

  // Makes room for `size` bytes.
  void Reserve(std::size_t size) {
    if (size > capacity_) Grow(size);
  }

  void Assign(char byte) {
    size_ = 0;
    Push(byte);
  }

  void Push(char byte) {
    Reserve(size_ + 1);
    bytes_[size_++] = byte;
  }

  // Makes room for `count` bytes past the end and returns where they
  // begin, for the caller to write; Advance then takes in those written.
  char* Room(std::size_t count) {
    Reserve(size_ + count);
    return bytes_.get() + size_;
  }
  void Advance(std::size_t count) { size_ += count; }

  void Append(const char* bytes, std::size_t count) {
    Reserve(size_ + count);
    std::memcpy(bytes_.get() + size_, bytes, count);
    size_ += count;
  }

  // Appends a copy of the `count` bytes at `offset`, which lie in the
  // stream already.
  void AppendEarlierBytes(std::size_t offset, std::size_t count) {
    Reserve(size_ + count);
    std::memcpy(bytes_.get() + size_, bytes_.get() + offset, count);
    size_ += count;
  }

  // Cuts the stream back to its first `size` bytes.
  void Truncate(std::size_t size) {
    if (size < size_) size_ = size;
  }

 private:
  void Grow(std::size_t needed) {
    std::size_t capacity = capacity_ == 0 ? 64 : capacity_;
    while (capacity < needed) capacity *= 2;
    std::unique_ptr<char[]> bytes(new char[capacity]);
    if (size_ > 0) std::memcpy(bytes.get(), bytes_.get(), size_);
    bytes_ = std::move(bytes);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_BYTE_STREAM_H_
