/*
 * Turns what a reader counted into sentences for people, and settles which idle limit applies to a
 * recording. In both, an absent thing has its own plain value: a count of zero gives no message,
 * and an empty limit leaves pauses uncut.
 */
#include "converter/recording/recording_events.h"

#include <string>

namespace textreel::recording {

std::vector<std::string> RecordingWarningMessages(
    const RecordingWarnings& warnings, std::string_view path) {
  std::vector<std::string> messages;
  const std::string head = "recording \"" + std::string(path) + "\": ";
  // Lines are numbered from 1, so zero is free to mean that none was cut.
  if (warnings.cut_line != 0) {
    messages.push_back(head + "line " + std::to_string(warnings.cut_line) +
                       " is cut off; the events before it are kept");
  }
  if (warnings.times_backwards != 0) {
    messages.push_back(
        head + std::to_string(warnings.times_backwards) +
        (warnings.times_backwards == 1 ? " event goes" : " events go") +
        " back in time (the first on line " +
        std::to_string(warnings.first_backwards_line) +
        "); taken at the time before");
  }
  if (warnings.bytes_missing != 0) {
    messages.push_back(head + "ends " + std::to_string(warnings.bytes_missing) +
                       " bytes before its timing; the bytes before are kept");
  }
  if (warnings.unknown_codes != 0) {
    messages.push_back(head + std::to_string(warnings.unknown_codes) +
                       (warnings.unknown_codes == 1 ? " event" : " events") +
                       " of an unknown code ignored (the first \"" +
                       warnings.first_unknown_code + "\")");
  }
  return messages;
}

// A limit set by the caller wins over the header's, and kNone overrides it too. The header is
// asked only for kFromRecording, and may have no limit either.
std::optional<Microseconds> ChosenIdleLimit(const IdleLimit& idle,
                                            const RecordingHeader& header) {
  switch (idle.kind) {
    case IdleLimit::Kind::kNone:
      return std::nullopt;
    case IdleLimit::Kind::kLimit:
      return idle.limit;
    case IdleLimit::Kind::kFromRecording:
      break;
  }
  return header.idle_time_limit;
}

}  // namespace textreel::recording
