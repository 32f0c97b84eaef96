#include "converter/reading/framer.h"

#include <algorithm>
#include <charconv>

namespace textreel {

Framing::Framing(const ConversionSettings& settings)
    : lines_per_frame(std::clamp(settings.lines_per_frame, 1,
                                 MaxLinesPerFrame(settings.format))),
      separated(settings.separated),
      separator(settings.separator.view()),
      count_line(settings.count_line &&
                 (settings.separated || settings.lines_per_frame > 1)),
      skip_lines(std::max<std::int64_t>(settings.skip_lines, 0)),
      first_frame(std::max<std::int64_t>(settings.first_frame, 1)),
      last_frame(settings.last_frame) {}

bool Framing::plain() const {
  return !separated && !count_line && skip_lines == 0 && first_frame == 1 &&
         last_frame == ConversionSettings::kLastFrame;
}

int CountLineTicks(std::string_view line, std::int64_t* bad) {
  const std::size_t begin = line.find_first_not_of(" \t");
  const std::size_t end = line.find_last_not_of(" \t");
  std::int64_t value = 0;
  if (begin != std::string_view::npos) {
    const char* first = line.data() + begin;
    const char* last = line.data() + end + 1;
    const std::from_chars_result read = std::from_chars(first, last, value);
    if (read.ptr != last || value < 0) {
      value = 0;
    } else if (read.ec == std::errc::result_out_of_range) {
      value = kMaxFrameTicks;
    }
  }
  if (value == 0) {
    if (bad != nullptr) ++*bad;
    return 1;
  }
  return static_cast<int>(std::min<std::int64_t>(value, kMaxFrameTicks));
}

}  // namespace textreel
