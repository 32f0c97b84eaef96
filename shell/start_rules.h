// The rules of the Start command that stand apart from the window: reading
// a settings field, the two file patterns, the files a run goes through and
// the text that tells of dropped frames.
//
// The command itself, with its file choices, is a member of MainWindow,
// defined in main_window.cc beside the window it works on. What a
// field's text means as a number is the converter's rule (settings.h).

#ifndef TEXTREEL_SHELL_START_RULES_H_
#define TEXTREEL_SHELL_START_RULES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/fixed_string.h"
#include "platform/window.h"

namespace textreel {

// A field is read with this capacity: at most five characters and the NUL.
inline constexpr std::size_t kFieldReadCapacity = 6;

inline constexpr std::string_view kFrameFilePattern = "*.TXT";
inline constexpr std::string_view kPagePattern = "*.HTM";
inline constexpr std::string_view kErrorCaption = "Error:";

// What ReadFieldNumber found in a field.
struct FieldReading {
  // The characters read, at most five, exactly as they stand in the field.
  FixedString<kFieldReadCapacity - 1> text;
  // Their value, when the text is a number; the full value, so that a range
  // test sees numbers past 16 bits as they are.
  std::optional<std::int64_t> number;
};

// Reads the first five characters of `field` and converts them by the
// settings number rule.
FieldReading ReadFieldNumber(const platform::Control& field);

// True when `reading` is a number in [low, high].
bool InRange(const FieldReading& reading, int low, int high);

// Told before the page is asked for when the change streams could not hold
// every frame: "The page will hold 12 of 40 frames; the rest do not fit."
std::string FramesKeptMessage(std::int64_t frames_kept,
                              std::int64_t frame_count);

}  // namespace textreel

#endif  // TEXTREEL_SHELL_START_RULES_H_
