// The reader of typescripts with a timing file, as util-linux `script -T`
// writes them, streamed to a RecordingConsumer.
//
// The timing file is read in either of its forms: "DELAY BYTES" lines (the
// output's bytes only), or the advanced form's lines "O DELAY BYTES"
// (output), "I DELAY BYTES" (input), "S DELAY SIGWINCH ROWS=R COLS=C" (a
// resize) and "H DELAY NAME VALUE" (facts about the session). Each DELAY
// is the seconds since the line before. Input bytes are in the typescript
// only where the session logged both to one file (its INPUT_LOG and
// OUTPUT_LOG the same); they are then skipped, never shown. The
// typescript's "Script started on ..." line is no output, and its COLUMNS
// and LINES (or the timing's) give the screen's size. Both files are read
// in blocks and never held whole.

#ifndef TEXTREEL_CONVERTER_RECORDING_TYPESCRIPT_READER_H_
#define TEXTREEL_CONVERTER_RECORDING_TYPESCRIPT_READER_H_

#include <string_view>

#include "converter/byte_io.h"
#include "converter/recording/recording_events.h"
#include "converter/status.h"

namespace textreel::recording {

// Whether `head`, the first bytes of a file, begins as a typescript does.
bool LooksLikeTypescript(std::string_view head);

struct TypescriptFiles {
  ByteSource* typescript = nullptr;
  std::string_view typescript_path;
  ByteSource* timing = nullptr;
  std::string_view timing_path;
};

// The size a typescript is taken at where neither file gives one.
struct TerminalSize {
  int columns = 80;
  int rows = 24;
};

// Opens both files, reads the typescript by its timing into `consumer`
// and closes them. A timing line it cannot read is refused as `cannot
// read timing file "t.tm": line 3: <reason>`; a typescript shorter than
// its timing says, a timing whose last line is cut off and lines of
// unknown kinds are counted in `warnings`.
Status ReadTypescript(const TypescriptFiles& files,
                      const TerminalSize& fallback, const IdleLimit& idle,
                      RecordingConsumer& consumer, RecordingWarnings& warnings);

}  // namespace textreel::recording

#endif  // TEXTREEL_CONVERTER_RECORDING_TYPESCRIPT_READER_H_
