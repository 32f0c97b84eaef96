// The frame file's data as the character road reads it, and the tests of
// its lines.

#include "fuzz/cell_frames.h"

#include <algorithm>

#include "fuzz/oracles/utf8.h"

namespace textreel::fuzz {

std::string_view PlayerLineData(std::string_view frame_file,
                                EncodingChoice encoding) {
  std::string_view data = frame_file.substr(
      0, std::min(frame_file.find('\x1A'), frame_file.size()));
  const bool utf8 = encoding == EncodingChoice::kUtf8 ||
                    (encoding == EncodingChoice::kAuto && ValidUtf8(data));
  if (utf8 && data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  return data;
}

bool HasLineLongerThan255(std::string_view data) {
  std::size_t length = 0;
  for (const char byte : data) {
    length = byte == '\r' || byte == '\n' ? 0 : length + 1;
    if (length > 255) return true;
  }
  return false;
}

bool IsPlainText(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char byte) {
    return (byte >= 0x20 && byte <= 0x7E) || byte == '\r' || byte == '\n';
  });
}

}  // namespace textreel::fuzz
