// The classic page's text on its way to its sink, for the page writer.

#ifndef TEXTREEL_CONVERTER_CLASSIC_PAGE_TEXT_H_
#define TEXTREEL_CONVERTER_CLASSIC_PAGE_TEXT_H_

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/internal/number_text.h"
#include "converter/status.h"

namespace textreel {

// Collects the page in a fixed buffer and hands it to the sink in large
// pieces. The first failure sticks; later appends do nothing.
class PageText {
 public:
  explicit PageText(ByteSink& sink) : sink_(sink) {}

  void Append(std::string_view bytes) {
    appended_ += bytes.size();
    if (bytes.size() >= buffer_.size()) {
      // A run of a buffer's size or more (a long change stream) goes to the
      // sink as it stands, after what the buffer holds: one large write
      // instead of a copy into the buffer and a write for every 64 KiB.
      Flush();
      if (status_.ok()) status_ = sink_.Write(bytes);
      return;
    }
    while (!bytes.empty() && status_.ok()) {
      if (size_ == buffer_.size()) Flush();
      const std::size_t count = std::min(bytes.size(), buffer_.size() - size_);
      std::memcpy(buffer_.data() + size_, bytes.data(), count);
      size_ += count;
      bytes.remove_prefix(count);
    }
  }
  void Append(char byte) { Append(std::string_view(&byte, 1)); }
  void AppendNumber(int value) { Append(internal::NumberText(value).view()); }
  void Line(std::string_view bytes) {
    Append(bytes);
    Append("\r\n");
  }

  void Flush() {
    if (status_.ok() && size_ > 0)
      status_ = sink_.Write({buffer_.data(), size_});
    size_ = 0;
  }

  const Status& status() const { return status_; }
  // The bytes appended so far.
  std::uint64_t appended() const { return appended_; }

 private:
  ByteSink& sink_;
  std::uint64_t appended_ = 0;
  Status status_;
  std::size_t size_ = 0;
  std::array<char, 64 * 1024> buffer_;
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CLASSIC_PAGE_TEXT_H_
