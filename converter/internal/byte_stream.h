// A byte string that grows only when it must, and into which bytes are
// written where they stand: the storage of a change stream, and of a frame
// file read whole.
//
// Reserve once at the full capped size and no append allocates; with the
// limits lifted the stream doubles as it fills, like std::string. Past
// kMappedFrom bytes it lives in pages of its own, mapped from the system,
// and grows by remapping them: its bytes are never copied again, and the
// old and new storage are never held at once, which would double the peak
// memory of a large page. Mapped storage asks for large pages.

#ifndef TEXTREEL_CONVERTER_INTERNAL_BYTE_STREAM_H_
#define TEXTREEL_CONVERTER_INTERNAL_BYTE_STREAM_H_

#include <cstddef>
#include <cstring>
#include <string_view>
#include <utility>

namespace textreel::internal {

class ByteStream {
 public:
  // The size from which the stream's storage is mapped pages.
  static constexpr std::size_t kMappedFrom = std::size_t{1} << 20;

  ByteStream() = default;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;
  // A moved stream takes the storage; the one it came from is left empty.
  ByteStream(ByteStream&& other) noexcept { Swap(other); }
  ByteStream& operator=(ByteStream&& other) noexcept {
    if (this != &other) {
      Free();
      Swap(other);
    }
    return *this;
  }
  ~ByteStream() { Free(); }

  std::size_t size() const { return size_; }
  std::size_t capacity() const { return capacity_; }
  std::string_view view() const { return {bytes_, size_}; }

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
    return bytes_ + size_;
  }
  void Advance(std::size_t count) { size_ += count; }

  // Appends `count` bytes; with none, `bytes` may be null.
  void Append(const char* bytes, std::size_t count) {
    if (count == 0) return;
    Reserve(size_ + count);
    std::memcpy(bytes_ + size_, bytes, count);
    size_ += count;
  }

  // Appends a copy of the `count` bytes at `offset`, which lie in the
  // stream already.
  void AppendEarlierBytes(std::size_t offset, std::size_t count) {
    Reserve(size_ + count);
    std::memcpy(bytes_ + size_, bytes_ + offset, count);
    size_ += count;
  }

  // Cuts the stream back to its first `size` bytes.
  void Truncate(std::size_t size) {
    if (size < size_) size_ = size;
  }

  // Gives the storage back; the stream is empty.
  void Free();

  void Swap(ByteStream& other) noexcept {
    std::swap(bytes_, other.bytes_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  // Makes the capacity the first doubling from the present one (64 at
  // first) that holds `needed` bytes.
  void Grow(std::size_t needed);

  char* bytes_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_BYTE_STREAM_H_
