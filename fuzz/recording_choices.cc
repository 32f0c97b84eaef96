// The input's bytes read into choices, as recording_choices.h lays them
// out.

#include "fuzz/recording_choices.h"

#include <array>

#include "fuzz/choices.h"

namespace textreel::fuzz {
namespace {

constexpr std::size_t kChoiceBytes = 5;

// The header of kAsciicastEvents: `choice` is byte 3.
std::string WrittenHeader(int columns, int rows, std::uint8_t choice) {
  const std::string size_v2 = "\"width\":" + std::to_string(columns) +
                              ",\"height\":" + std::to_string(rows);
  const std::string size_v3 = "\"cols\":" + std::to_string(columns) +
                              ",\"rows\":" + std::to_string(rows);
  const std::string theme =
      (choice & 4) ? ",\"theme\":{\"fg\":\"#d0d0d0\",\"bg\":\"#101010\","
                     "\"palette\":\"#000000:#aa0000:#00aa00:#aa5500:"
                     "#0000aa:#aa00aa:#00aaaa:#aaaaaa\"}"
                   : "";
  const std::string idle = (choice & 2) ? ",\"idle_time_limit\":0.5" : "";
  if (choice & 1) {
    return "{\"version\":3,\"term\":{" + size_v3 +
           ",\"type\":\"xterm-256color\"" + theme + "}" + idle + "}\n";
  }
  return "{\"version\":2," + size_v2 + theme + idle + "}\n";
}

}  // namespace

std::optional<RecordingInput> ReadRecordingInput(const std::uint8_t* data,
                                                 std::size_t size) {
  if (size < kChoiceBytes) return std::nullopt;
  constexpr std::array<std::size_t, 8> kReads = {
      std::size_t(-1), 1, 2, 3, 7, 64, 4095, 65537};
  RecordingInput input;
  input.kind = static_cast<RecordingKind>(data[0] & 3);
  input.cursors = (data[0] & 4) != 0;
  constexpr std::array<IdleLimit, 4> kIdle = {
      {{IdleLimit::Kind::kFromRecording, 0},
       {IdleLimit::Kind::kNone, 0},
       {IdleLimit::Kind::kLimit, 250000},
       {IdleLimit::Kind::kLimit, 1000}}};
  input.idle = kIdle[(data[0] >> 3) & 3];
  input.chunk = kReads[data[0] >> 5];
  input.columns = data[1];
  input.rows = data[2];
  const std::string_view rest(
      reinterpret_cast<const char*>(data) + kChoiceBytes, size - kChoiceBytes);
  switch (input.kind) {
    case RecordingKind::kAsciicast:
      input.file = rest;
      break;
    case RecordingKind::kAsciicastEvents:
      input.file = WrittenHeader(input.columns > 0 ? input.columns : 80,
                                 input.rows > 0 ? input.rows : 24, data[3]);
      input.file += rest;
      input.columns = input.rows = 0;
      break;
    case RecordingKind::kTypescript: {
      const std::size_t nul = rest.find('\0');
      input.timing = rest.substr(0, nul);
      if (nul != std::string_view::npos) input.file = rest.substr(nul + 1);
      break;
    }
    case RecordingKind::kFrames:
      input.file = rest;
      input.keep = (data[3] & 1) != 0;
      input.settings.lines_per_frame = 1 + (data[3] >> 1) % 50;
      ReadFraming(data[4], input.settings);
      break;
  }
  return input;
}

}  // namespace textreel::fuzz
