// The framing of a frame file guessed from its lines, for a run told none
// of lines per frame, a separator, count lines or header lines.
//
// The rules, in order: a first line that holds only a number N, after
// which the lines make whole frames of N (a header giving the height);
// lines that hold only a count, every N lines (count lines); one short
// line of punctuation that repeats between blocks of lines (a
// separator); the shortest period at which the lines repeat their shape
// (what they draw without the blanks around it, its length, and blank
// runs) clearly more than lines taken at random would; failing all, one
// frame of the whole file.
//
// The guess reads the file once, through a LineSource: its first
// kLookLines lines are looked at, each kept as a few numbers (hashes of
// its text cut at 255 bytes and of what it draws, their lengths, whether
// it is blank or holds only a count), and the rest are only counted, so that
// whether a framing divides the file is known. Its memory is bounded however
// large the file, and its time is that of a tally of the lines plus a fixed
// amount. What the framing then makes of the file is the framer's, and
// the words the program tells the guess in are the program's.

#ifndef TEXTREEL_CONVERTER_READING_FRAMING_GUESS_H_
#define TEXTREEL_CONVERTER_READING_FRAMING_GUESS_H_

#include <cstdint>

#include "converter/fixed_string.h"
#include "converter/reading/line_source.h"
#include "converter/settings.h"

namespace textreel {

// The lines the guess looks at, from the file's first.
inline constexpr std::int64_t kLookLines = 16384;

// What the guess found the lines to be.
enum class FramingFound {
  kNoLines,     // an empty file: nothing to frame, the settings stand
  kHeader,      // a first line giving the height, left out as a header
  kCountLines,  // count lines every lines_per_frame lines
  kSeparator,   // a separator line between frames
  kPeriod,      // the lines' shape repeats every lines_per_frame lines
  kWholeFile,   // none of these: one frame of the whole file, or frames of
                // the most lines a frame may have where it has more
};

struct FramingGuess {
  FramingFound found = FramingFound::kNoLines;
  // The framing, in the settings' terms (settings.h).
  int lines_per_frame = 25;
  bool count_line = false;
  bool separated = false;
  FixedString<kLineCapacity> separator;
  std::int64_t skip_lines = 0;
  // The lines of the file, up to the end of its data.
  std::int64_t line_count = 0;
};

// Guesses how the lines of `source`, from its reading position to the end
// of the data, make frames of at most `most_lines_per_frame` lines. The
// first line loses a UTF-8 byte order mark. A failed read ends the lines
// there and stays in source.status().
FramingGuess GuessFraming(LineSource& source, int most_lines_per_frame);

// `settings` framed as `guess` says: its framing fields set, the rest
// kept.
void UseGuess(const FramingGuess& guess, ConversionSettings& settings);

// The frame heights nearest to `lines_per_frame`, below and above it,
// from 2 to `most_lines_per_frame`, that divide `lines` lines into whole
// frames; 0 where none does.
struct DividingHeights {
  int shorter = 0;
  int longer = 0;
};
DividingHeights HeightsThatDivide(std::int64_t lines, int lines_per_frame,
                                  int most_lines_per_frame);

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_READING_FRAMING_GUESS_H_
