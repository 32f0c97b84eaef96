// What textreel tells on standard error, line by line: the failure of a
// run, the warnings about what the reader met, and the summary. Each text
// comes without the "textreel: " that main puts before it and without a
// line end; printing is main's.
//
// Names and values from the command line or the file system may hold any
// byte; they are shown with their controls escaped, so that every message
// stays one line and reads as the bytes it names.

#ifndef TEXTREEL_PROGRAMS_TEXTREEL_MESSAGES_H_
#define TEXTREEL_PROGRAMS_TEXTREEL_MESSAGES_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/conversion.h"
#include "converter/file_io.h"
#include "converter/settings.h"
#include "converter/status.h"

namespace textreel {

// `text` with each control byte (0x00 to 0x1F and 0x7F) as \xHH, each byte
// of the UTF-8 of a C1 control (U+0080 to U+009F) or of a control of the
// text's direction (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066 to
// U+2069) as \xHH too, and a backslash as \\; every other byte, the rest
// of UTF-8 and bytes that are no UTF-8 included, as it is.
std::string Escaped(std::string_view text);

// A file's name in double quotes, escaped, with a double quote in it as \".
std::string QuotedName(std::string_view name);

// A value as it was typed when it is plain (not empty, no blank, quote,
// backslash or control that Escaped escapes); otherwise quoted like a name.
std::string ShownValue(std::string_view value);

// The usage error for a FRAMEFILE and a PAGE that are one file: the page
// would replace the frames it is made of.
std::string SameFileText(std::string_view frame_file, std::string_view page);

// The usage error for a --poster or --still past the last of the
// `frame_count` frames the page holds, known once the frame file is read;
// none when both are within them. Frame 1 is never past them, since a page
// of no frame shows one blank frame.
std::optional<std::string> FramePastTheEndText(
    const ConversionSettings& settings, std::int64_t frame_count);

// The failure of a run: what failed, on which file, and why. A refusal of
// the frame file's source is told in words instead of its errno's text.
std::string FailureText(const Status& status, SourceRefusal refusal,
                        std::uint64_t input_limit);

// The warnings about a run, in the order the reader meets them: lines left
// out at the end (with the frame heights that would divide the file), cut
// lines, bytes that are no UTF-8 where the encoding was
// left to the file, tall frames, cells that dropped code points, count
// lines that held no number, and frames left out at the stream limits.
std::vector<std::string> Warnings(const RunResult& run);

// The warnings about a written page: a frame file in which the guess
// found no framing, a page of no frame (a range that
// starts past the last frame, or a file without a whole frame), frames too
// short to time, what showing the title changed in it, and a page larger
// than a browser shows in a few seconds.
// browsers run.
std::vector<std::string> PageWarnings(const ConversionResult& result,
                                      const ConversionSettings& settings);

// The summary of a written page: its frames, their rows and columns, for
// count-line frames the running time at `delay` milliseconds a tick, and
// the page's size.
std::string Summary(const ConversionResult& result, bool count_line, int delay);

// For a framing guessed from the frame file: the options that frame it
// as it was framed, and the frames they make ("guessed --lines 18 (10
// frames)"); none where nothing was guessed.
std::optional<std::string> GuessedText(const ConversionResult& result);

// A page's size: bytes below 1000, then KB and MB of 1000.
std::string PageSizeText(std::uint64_t bytes);

// A limit in bytes, in GiB, MiB or KiB where it is a whole number of them.
std::string LimitText(std::uint64_t bytes);

// Milliseconds, rounded to the second, as m:ss, or h:mm:ss from an hour.
std::string RunningTimeText(std::int64_t milliseconds);

}  // namespace textreel

#endif  // TEXTREEL_PROGRAMS_TEXTREEL_MESSAGES_H_
