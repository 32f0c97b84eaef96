// The byte streams of the kinds recordings hold, made on the spot for the
// benchmarks: a shell's coloured listing, a progress bar redrawn in place,
// a full-screen program drawing the alternate screen with cursor moves and
// colours in synchronized updates, and text of wide characters and marks.
// Each is made for a screen of 80 x 24 and grows in whole pieces (a line,
// a bar, a screen) until it holds at least the bytes asked for; the same
// size always gives the same bytes. Feeding or timing them is the
// benchmarks'.

#ifndef TEXTREEL_BENCH_TERMINAL_STREAMS_H_
#define TEXTREEL_BENCH_TERMINAL_STREAMS_H_

#include <cstddef>
#include <string>

namespace textreel::bench {

// Lines of four file names each in colours, ended CR LF.
std::string ListingStream(std::size_t bytes);
// A bar of 50 cells filled step by step, each step redrawn from CR, and a
// CR LF after each full bar.
std::string ProgressBarStream(std::size_t bytes);
// The alternate screen entered, screens of 24 rows drawn each between
// CSI ? 2026 h and CSI ? 2026 l, and left at the end.
std::string FullScreenStream(std::size_t bytes);
// Lines of wide characters, combining marks and emoji sequences.
std::string WideTextStream(std::size_t bytes);

}  // namespace textreel::bench

#endif  // TEXTREEL_BENCH_TERMINAL_STREAMS_H_
