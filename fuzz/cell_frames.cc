// The frame file's data as the character road reads it, its frames as
// the framing oracle makes them, and the tests of its lines.

#include "fuzz/cell_frames.h"

#include <algorithm>

#include "fuzz/choices.h"
#include "fuzz/oracles/utf8.h"

namespace textreel::fuzz {

std::string_view PlayerLineData(std::string_view frame_file,
                                EncodingChoice encoding) {
  std::string_view data = frame_file.substr(
      0, std::min(frame_file.find('\x1A'), frame_file.size()));
  const bool utf8 = encoding == EncodingChoice::kUtf8 ||
                    (encoding == EncodingChoice::kAuto && MostlyUtf8(data));
  if (utf8 && data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  return data;
}

CellFrames ExpectedCellFrames(std::string_view frame_file,
                              const ConversionSettings& settings) {
  CellFrames cells;
  cells.data = PlayerLineData(frame_file, settings.encoding);
  cells.reel = FrameTheLines(SplitLines(cells.data), FramingOf(settings));
  ExpectedReel& reel = cells.reel;
  for (std::vector<std::string>& rows : reel.frames) {
    rows.resize(std::min<std::size_t>(rows.size(), kMaxPlayerLinesPerFrame));
  }
  cells.frames_in_file = reel.frames.size();
  cells.height = std::min(reel.height, kMaxPlayerLinesPerFrame);
  if (reel.frames.empty()) {
    reel.frames.emplace_back();
    reel.ticks.assign(1, 1);
  }
  return cells;
}

std::size_t TrimToShownRows(std::vector<std::vector<std::string>>& frames,
                            std::int64_t height) {
  std::size_t width = 0;
  for (std::vector<std::string>& rows : frames) {
    rows.resize(static_cast<std::size_t>(height));
    for (std::string& row : rows) {
      row.erase(std::min(row.size(), row.find_last_not_of(' ') + 1));
      width = std::max(width, row.size());
    }
  }
  return width;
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
