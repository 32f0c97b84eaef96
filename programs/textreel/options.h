// The textreel command's arguments, read into what a run needs, and the
// texts of --help and --version.
//
// ParseCommandLine checks every argument, and every combination of them
// that makes no sense, and gives the one-line reason for the first it
// cannot take. It reads no file and prints nothing; main does both.

#ifndef TEXTREEL_PROGRAMS_TEXTREEL_OPTIONS_H_
#define TEXTREEL_PROGRAMS_TEXTREEL_OPTIONS_H_

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "converter/file_io.h"
#include "converter/settings.h"

namespace textreel {

struct CommandLine {
  enum class Outcome {
    kConvert,
    kHelp,
    kVersion,
    // --write-element: write the element's module to `page`.
    kWriteElement,
    // Exit status 2: an argument or a combination that cannot be taken.
    kUsageError,
    // Exit status 1: --lines or --delay out of range or no number, the
    // settings that the desktop programs check as well.
    kRejectedSetting,
  };
  // The summary line shows on a terminal, or always with --verbose;
  // --quiet leaves out the summary and the warnings.
  enum class Verbosity { kNormal, kVerbose, kQuiet };

  Outcome outcome = Outcome::kConvert;
  // For a usage error or a rejected setting: the reason, one line, without
  // the "textreel: " that main puts before it.
  std::string error;

  ConversionSettings settings;
  // The delay's value in milliseconds; settings.delay_text keeps its text.
  int delay = 300;
  std::uint64_t max_input = kDefaultInputLimit;
  Verbosity verbosity = Verbosity::kNormal;
  std::string frame_file;  // "-" reads standard input
  std::string page;        // "-" writes to standard output; the module's
                           // path with --write-element
};

// Reads the arguments after the program's name. A later option overrides
// an earlier one; "--help" (-h) or "--version" (-V) ends the reading at once.
CommandLine ParseCommandLine(std::span<const std::string_view> arguments);

// The text of --help, ending with a line end.
std::string_view HelpText();
inline constexpr std::string_view kVersionText = "textreel 1.1\n";

}  // namespace textreel

#endif  // TEXTREEL_PROGRAMS_TEXTREEL_OPTIONS_H_
