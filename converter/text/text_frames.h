// The frame file read as characters: every frame converted, each row an
// index into the reel's table of distinct rows, for the writers that show
// cells as characters (the player page, the SVG).
//
// The lines make frames by the one framer's rules (reading/framer.h), but a
// line is not cut at 255 bytes: its cells are cut at kMaxColumns columns,
// and a frame keeps at most kMaxPlayerLinesPerFrame rows. The file is read
// through a LineSource, never held whole: once to count how well it reads
// as UTF-8 (for the automatic encoding, encoding_survey.h) and to mark
// where its lines begin, then to
// decode it, in ranges of frames on threads when the frames are a fixed
// number of lines. A line met again is decoded once. How the rows are
// spelled is the writers'.

#ifndef TEXTREEL_CONVERTER_TEXT_TEXT_FRAMES_H_
#define TEXTREEL_CONVERTER_TEXT_TEXT_FRAMES_H_

#include <cstdint>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/internal/workers.h"
#include "converter/reading/framer.h"
#include "converter/settings.h"
#include "converter/status.h"
#include "converter/text/sgr.h"
#include "converter/text/text_reel.h"
#include "converter/text/text_row.h"
#include "converter/work_split.h"

namespace textreel::text {

// What reading found besides the reel.
struct TextReelFacts {
  std::int64_t line_count = 0;
  std::int64_t ticks = 0;
  ReaderFindings findings;
};

// Reads the frame file at `path` through `bytes`, frames it by `framing`,
// reads its bytes as `encoding` says, and fills `reel`; on `workers` of
// more than one thread where the file allows. A file without a whole frame
// gives a reel of no frames; `split` says how the work is split. SGR's
// colour numbers go through `palette` (a theme's). Fails only when the
// file cannot be opened or read, or changed while it was read.
Status ReadTextReel(ByteSource& bytes, std::string_view path,
                    const Framing& framing, EncodingChoice encoding,
                    TextReel& reel, TextReelFacts& facts,
                    internal::Workers* workers = nullptr,
                    const WorkSplit& split = WorkSplit{},
                    const Palette& palette = XtermPalette());

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_TEXT_FRAMES_H_
