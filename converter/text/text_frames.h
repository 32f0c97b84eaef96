// The frame file read as characters: every frame converted, each row a
// TextRow, for the writers that show cells as characters (the player page).
//
// The lines make frames by the same rules as for the classic page (line
// ends, 0x1A, --lines or separators, count lines, the header, the range),
// but a line is not cut at 255 bytes: its cells are cut at kMaxColumns
// columns, and a frame keeps at most kMaxPlayerLinesPerFrame rows. The
// whole file is read once and held while the frames are made; rows that
// repeat are decoded once. How the rows are spelled is the writers'.

#ifndef TEXTREEL_CONVERTER_TEXT_TEXT_FRAMES_H_
#define TEXTREEL_CONVERTER_TEXT_TEXT_FRAMES_H_

#include <cstdint>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/classic/frame_reader.h"
#include "converter/settings.h"
#include "converter/status.h"
#include "converter/text/text_reel.h"
#include "converter/text/text_row.h"

namespace textreel::text {

// What reading found besides the reel.
struct TextReelFacts {
  std::int64_t line_count = 0;
  std::int64_t ticks = 0;
  ReaderFindings findings;
};

// Reads the frame file at `path` through `bytes`, frames it by `framing`,
// reads its bytes as `encoding` says, and fills `reel`. A file without a
// whole frame gives a reel of no frames. Fails only when the file cannot
// be opened or read.
Status ReadTextReel(ByteSource& bytes, std::string_view path,
                    const Framing& framing, EncodingChoice encoding,
                    TextReel& reel, TextReelFacts& facts);

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_TEXT_FRAMES_H_
