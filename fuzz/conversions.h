// The fuzz target's conversions: one whole conversion of a frame file
// through the use case the programs call, along the road an input chose
// (bytes in memory served whole or in reads of chosen sizes, or real files
// in a temporary folder), and what it wrote. It checks only that the page
// was written; what the page holds is left to the output checks.

#ifndef TEXTREEL_FUZZ_CONVERSIONS_H_
#define TEXTREEL_FUZZ_CONVERSIONS_H_

#include <string>
#include <string_view>

#include "converter/classic/conversion_run.h"
#include "converter/settings.h"
#include "fuzz/choices.h"

namespace textreel::fuzz {

// What a conversion gave: the run's result, the classic page's two streams
// as the run's change list held them (empty when the page was written as
// the run went, and for the other outputs) and the page's bytes.
struct Converted {
  RunResult run;
  std::string position_stream;
  std::string character_stream;
  std::string page;
};

// Converts `frame_file`, which reads as `later_file` from the encoding pass
// on, from memory: served whole, or in reads of the size the road chose.
Converted ConvertInMemory(std::string_view frame_file,
                          std::string_view later_file, const Choices& choices);

// Converts `frame_file` as a real file in a temporary folder of the
// target's own, the page written beside it or, when the choices say so,
// over it; after it the folder must hold nothing but the frame file and
// the page.
Converted ConvertOnDisk(std::string_view frame_file, const Choices& choices);

// Converts on disk when the choices take the real-file road, and in memory
// otherwise. A file that changes between passes is converted in memory
// whatever the road: the target changes a file between passes only as
// bytes in memory.
Converted ConvertAlongTheRoad(std::string_view frame_file,
                              std::string_view later_file,
                              const Choices& choices);

// A conversion of a different file in the other mode, run between two
// conversions of the same input, so that anything a run leaves behind
// that the next one reads would make the two pages differ.
void ConvertSomethingElse(EncodingMode mode);

// A player page or an SVG (`format`) of a different file, made between two
// conversions of the same input, so that anything a conversion leaves
// behind for the next makes the two outputs differ.
void ConvertSomethingElseAsCells(OutputFormat format);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_CONVERSIONS_H_
