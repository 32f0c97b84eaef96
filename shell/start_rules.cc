#include "shell/start_rules.h"

#include "converter/settings.h"

namespace textreel {

FieldReading ReadFieldNumber(const platform::Control& field) {
  char buffer[kFieldReadCapacity];
  const std::size_t length = field.GetText(buffer, sizeof buffer);
  FieldReading reading;
  reading.text.Assign(std::string_view(buffer, length));
  reading.number = ParseFieldNumber(reading.text.view());
  return reading;
}

bool InRange(const FieldReading& reading, int low, int high) {
  return reading.number.has_value() && *reading.number >= low &&
         *reading.number <= high;
}

std::string FramesKeptMessage(std::int64_t frames_kept,
                              std::int64_t frame_count) {
  return "The page will hold " + std::to_string(frames_kept) + " of " +
         std::to_string(frame_count) + " frames; the rest do not fit.";
}

}  // namespace textreel
