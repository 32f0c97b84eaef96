// A frame file played through a terminal: for ANSI art, whose escape
// sequences move the cursor, run across line ends or colour what comes
// after them.
//
// The file's lines are one stream of bytes for the terminal, each line
// ended CR LF, framed by the one framer's rules (reading/framer.h). Before
// each frame the screen is cleared and the cursor goes home, as players of
// ANSI animations do, unless the frames are kept (each drawing only its
// changes over the one before); the screen after a frame's lines is that
// frame. The parser's state runs on across what is not shown: header lines
// are written before the first frame (what they draw is cleared before
// it), separator and count lines are not written, and a sequence begun
// before a clearing ends after it. A frame's last line end is not written,
// so that a frame as tall as the screen does not scroll its first row off.

#ifndef TEXTREEL_CONVERTER_TERMINAL_TERMINAL_FRAMES_H_
#define TEXTREEL_CONVERTER_TERMINAL_TERMINAL_FRAMES_H_

#include <string_view>

#include "converter/byte_io.h"
#include "converter/reading/framer.h"
#include "converter/status.h"
#include "converter/terminal/terminal.h"
#include "converter/text/text_frames.h"
#include "converter/text/text_reel.h"

namespace textreel::terminal {

struct TerminalPlay {
  // Whether each frame draws over the one before rather than on a blank
  // screen.
  bool keep = false;
  // The screen's size; 0 for the widest and tallest frame, found by a
  // pass over the file on a screen of the largest size.
  int columns = 0;
  int rows = 0;
  // Whether frames keep the terminal's cursor.
  bool cursors = false;
  // The terminal's own palette (a theme's); xterm's when null.
  const text::Palette* palette = nullptr;
};

// Reads the frame file at `path` through `bytes`, frames it by `framing`,
// plays it through a terminal as `play` says and fills `reel`, each
// frame's ticks those of its count line (else 1). Fails only when the file
// cannot be opened or read, or changed while it was read.
Status PlayFrameFile(ByteSource& bytes, std::string_view path,
                     const Framing& framing, const TerminalPlay& play,
                     text::TextReel& reel, text::TextReelFacts& facts,
                     Terminal::Counts& counts);

}  // namespace textreel::terminal

#endif  // TEXTREEL_CONVERTER_TERMINAL_TERMINAL_FRAMES_H_
