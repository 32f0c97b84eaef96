// How the recording fuzz target reads an input: its first five bytes
// choose the kind of input, the screen, the idle limit and the road the
// bytes take to the reader; the rest is the input itself. This file only
// decodes; playing the input and checking the reel are left to the others.
//
// Byte 0: bits 0-1 the kind (an asciicast recording as it stands; the
// events of one after a header the target writes; a typescript, the
// bytes before the first NUL its timing file and those after it the
// typescript; a frame file played through the terminal), bit 2 whether
// frames keep the cursor, bits 3-4 the idle limit (the recording's, none,
// 0.25 s, 1 ms) and bits 5-7 the size of the source's reads (whole, 1, 2,
// 3, 7, 64, 4095, 65537 bytes).
// Bytes 1 and 2: the screen's columns and rows, 1 to 255; 0 leaves each
// to the input (a typescript without one is 80 x 24). For the header the
// target writes they are its size, 0 standing for 80 and 24.
// Byte 3: for the header the target writes, its version (bit 0: 2 or 3),
// an idle_time_limit of 0.5 s (bit 1) and a theme (bit 2); for a frame
// file, whether each frame draws over the one before (bit 0) and the
// lines per frame (1 + bits 1-7 % 50).
// Byte 4: for a frame file, the framing, as byte 2 of the conversion
// target's inputs of the player page (choices.h).

#ifndef TEXTREEL_FUZZ_RECORDING_CHOICES_H_
#define TEXTREEL_FUZZ_RECORDING_CHOICES_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "converter/settings.h"

namespace textreel::fuzz {

enum class RecordingKind { kAsciicast, kAsciicastEvents, kTypescript, kFrames };

struct RecordingInput {
  RecordingKind kind = RecordingKind::kAsciicast;
  bool cursors = true;
  IdleLimit idle;
  std::size_t chunk = 0;
  // The screen's size asked for; 0 where the input gives it.
  int columns = 0;
  int rows = 0;
  // An asciicast recording (its header written by the target for
  // kAsciicastEvents), a typescript, or a frame file.
  std::string file;
  // A typescript's timing file.
  std::string timing;
  // A frame file's: whether frames are kept, and the framing.
  bool keep = false;
  ConversionSettings settings;
};

// The input's choices and files; none when it is shorter than its
// choices.
std::optional<RecordingInput> ReadRecordingInput(const std::uint8_t* data,
                                                 std::size_t size);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_RECORDING_CHOICES_H_
