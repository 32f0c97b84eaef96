// Counted byte strings of fixed capacity.
//
// FixedString<N> holds up to N bytes inline, with no heap storage. Storing
// or appending past the capacity keeps the first bytes and drops the rest;
// it is never an error. Text is bytes: nothing is transcoded or terminated.

#ifndef TEXTREEL_CONVERTER_FIXED_STRING_H_
#define TEXTREEL_CONVERTER_FIXED_STRING_H_

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace textreel {

template <std::size_t Capacity>
class FixedString {
 public:
  static constexpr std::size_t kCapacity = Capacity;

  constexpr FixedString() = default;
  explicit FixedString(std::string_view text) { Assign(text); }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  static constexpr std::size_t capacity() { return Capacity; }
  const char* data() const { return bytes_.data(); }
  char* data() { return bytes_.data(); }
  std::string_view view() const { return {bytes_.data(), size_}; }
  char operator[](std::size_t index) const { return bytes_[index]; }

  void Clear() { size_ = 0; }

  // Replaces the content with the first `capacity()` bytes of `text`.
  void Assign(std::string_view text) {
    size_ = std::min(text.size(), Capacity);
    // An empty view may have no data at all, which memcpy may not be given.
    if (size_ > 0) std::memcpy(bytes_.data(), text.data(), size_);
  }

  // Appends as much of `text` as still fits.
  void Append(std::string_view text) {
    const std::size_t count = std::min(text.size(), Capacity - size_);
    if (count > 0) std::memcpy(bytes_.data() + size_, text.data(), count);
    size_ += count;
  }

  void Append(char byte) {
    if (size_ < Capacity) bytes_[size_++] = byte;
  }

  // Appends blanks while the string is shorter than `width` (and than the
  // capacity); a string of `width` bytes or more is left as it is.
  void PadTo(std::size_t width) {
    const std::size_t target = std::min(width, Capacity);
    if (size_ < target) {
      std::memset(bytes_.data() + size_, ' ', target - size_);
      size_ = target;
    }
  }

  // Cuts the string to its first `length` bytes; a shorter one is kept.
  void Truncate(std::size_t length) { size_ = std::min(size_, length); }

  // Sets the length directly after the caller wrote into data().
  void SetSize(std::size_t length) { size_ = std::min(length, Capacity); }

 private:
  std::array<char, Capacity> bytes_{};
  std::size_t size_ = 0;
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_FIXED_STRING_H_
