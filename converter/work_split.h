// WorkSplit: how a run splits a large frame file's work between threads,
// and the longest change stream a classic page may hold.
//
// Each figure is a size below which splitting is not worth a thread, or
// above which a piece would hold too much memory. Programs keep the
// defaults; tests make them small, so that small files split too. Whether
// a run may use threads at all is the settings' (`jobs`).

#ifndef TEXTREEL_CONVERTER_WORK_SPLIT_H_
#define TEXTREEL_CONVERTER_WORK_SPLIT_H_

#include <cstddef>
#include <cstdint>

namespace textreel {

struct WorkSplit {
  // The survey (both roads): the lines after the first frame are tallied
  // in parts of at least this many bytes, each on a thread of its own.
  std::uint64_t least_bytes_a_part = std::uint64_t{4} << 20;

  // The classic page, with the limits lifted and frames of a fixed number
  // of lines: the fewest frames a range of its own is given (fewer are not
  // worth a thread), and the most lines, unless its least frames hold more
  // (a long file goes in more ranges than threads, each held only until the
  // ranges before it are done, which bounds the memory a run holds).
  std::int64_t least_frames_a_range = 256;
  std::int64_t most_lines_a_range = 8192;
  // With the page written as the run goes, the most bytes of the position
  // stream the run's own list holds before it writes them into the page.
  std::size_t most_positions_held = std::size_t{4} << 20;
  // The most characters either change stream's string may hold, that of
  // kLongestScriptString (classic/page_writer.h): a page that passes it
  // would not play, so its run stops there and fails.
  std::uint64_t most_stream_characters = (std::uint64_t{1} << 29) - 24;

  // The character road, with frames of a fixed number of lines: the fewest
  // lines a range of frames decoded on a thread of its own is given.
  std::int64_t least_lines_a_range = 32768;
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_WORK_SPLIT_H_
