// How the fuzz target reads an input: its first bytes choose the output,
// the settings and the road the frame file's bytes take to the converter;
// the rest is the frame file. This file only decodes; running the
// conversions and checking what they wrote are left to the others.
//
// Byte 0 of an input chooses LinesPerFrame (1 to 50); byte 1 chooses the
// EncodingMode (bit 0), whether the stream limits are lifted (bit 1) and the
// road the bytes take (bits 2-3: memory, memory in small reads, memory in
// reads of odd sizes, or real files in a temporary folder; bits 4-6 pick the
// read size or, for real files, whether the page replaces the frame file).
// When byte 0 is 200 or more, the next byte chooses the framing: a count
// line (bit 0), frames between separator lines "%" (bit 1), header lines
// (bits 2-3: 0 to 3), the first frame (bits 4-5: 1 to 4) and the last
// (bits 6-7: all, the first, the first + 2, the first + 5). With bit 7 of
// byte 1 set, the frame file changes after the survey pass, as a file
// being rewritten does: the next byte then says where it is cut and
// whether the survey or the later passes see the shorter part. The rest is
// the frame file; the threads and the size of their ranges follow from its
// size.
//
// When byte 0 is 100 to 149, the conversion writes the player page
// instead, and when it is 150 to 199 the animated SVG. LinesPerFrame is
// 1 + byte 0 % 50 as above; bits 0-1 of byte 1 choose the encoding (auto,
// UTF-8, windows-1252, auto) and bits 2-6 the road, as above; bit 7 is not
// used, since both outputs read the frame file once. Byte 2 always chooses
// the framing, as for byte 0 of 200 or more, and the rest is the frame
// file. The title is the frame file's first 16 bytes, so that bytes HTML
// and XML must escape, control bytes and invalid UTF-8 reach it; the loop
// setting, poster frame and delay follow from the frame file's size, and
// so does, for one SVG in seven, the frame a still SVG shows.

#ifndef TEXTREEL_FUZZ_CHOICES_H_
#define TEXTREEL_FUZZ_CHOICES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/settings.h"
#include "converter/work_split.h"
#include "fuzz/oracles/framing.h"

namespace textreel::fuzz {

// How the frame file's bytes reach the converter.
enum class Road { kMemory, kSmallReads, kOddReads, kRealFiles };

// Everything an input chooses for one conversion.
struct Choices {
  // The lines per frame and the framing; the mode and the limits below.
  ConversionSettings settings;
  EncodingMode mode = EncodingMode::kDelta;
  StreamLimits limits = StreamLimits::kCapped;
  Road road = Road::kMemory;
  std::size_t chunk = 0;
  bool page_replaces_frame_file = false;
  bool changes_between_passes = false;
  // Whether the page's path is known before the run, so that a classic
  // page with the limits lifted is written as the run goes; otherwise it
  // is written after, from the streams the run holds.
  bool page_as_it_goes = false;
  // How a run on threads splits the work: small, so that small files split.
  WorkSplit split;
};

// What a framing byte chooses, as byte 2 of an input of the player page
// does: a count line, separators, header lines, the first and last frame.
void ReadFraming(std::uint8_t framing, ConversionSettings& settings);

// The framing `settings` ask for, as the framing oracle's rules.
FramingRules FramingOf(const ConversionSettings& settings);

// An input of the classic page: its choices and its frame file.
struct ClassicInput {
  Choices choices;
  // The frame file as the survey pass reads it, and as the passes after it
  // read it; the two differ only when the file changes between passes.
  std::string_view frame_file;
  std::string_view later_file;
};

// The classic page's choices and frame file of an input whose byte 0 is
// below 100 or at least 200; none when the input is too short to hold them.
std::optional<ClassicInput> ReadClassicInput(const std::uint8_t* data,
                                             std::size_t size);

// The settings that the check makes from an input's bytes, and what the
// player page or the SVG should say about them.
struct PlayerChoices {
  Choices choices;
  std::string expected_title;
  int expected_tick = 300;
};

// An input of the player page or the SVG: its choices and its frame file.
struct CellInput {
  PlayerChoices player;
  std::string_view frame_file;
};

// The player page's or the SVG's settings for an input: the output, the
// lines per frame, the encoding, the road and the framing from its first
// three bytes, the title from the frame file's first bytes, and the play
// options from the frame file's size, so that inputs that differ in length
// try other ones; none when the input is too short to hold them.
std::optional<CellInput> ReadCellInput(const std::uint8_t* data,
                                       std::size_t size);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_CHOICES_H_
