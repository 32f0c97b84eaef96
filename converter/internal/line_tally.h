// Counts the lines of a frame file and finds the longest, one buffer at a
// time, for the survey: one pass over the bytes, 64 at a time.
//
// Each block of 64 bytes becomes three bit masks (LF, CR, 0x1A; bit i for
// byte i), from which the line ends follow with a few bit operations: every
// CR ends a line, and so does every LF that does not directly follow a CR.
// The masks come from AVX2 where the processor has it, from SSE2 on every
// other x86-64 processor and from plain C++ elsewhere; all three give the
// same masks. TallyLines picks one once per process; TallyLinesWith runs a
// given one, so that tests check each on any processor.

#ifndef TEXTREEL_CONVERTER_INTERNAL_LINE_TALLY_H_
#define TEXTREEL_CONVERTER_INTERNAL_LINE_TALLY_H_

#include <cstddef>
#include <cstdint>

namespace textreel::internal {

// The tally so far, carried from one buffer to the next.
struct LineTallyState {
  std::int64_t count = 0;   // lines ended so far
  std::size_t longest = 0;  // the longest of them, cut to the cap
  std::size_t carried = 0;  // bytes of the open line in earlier buffers
  // Lines of `longest_cap` bytes or more, and the number (from 1) of the
  // first of them.
  std::int64_t at_cap = 0;
  std::int64_t first_at_cap = 0;
  // The byte before this buffer was a CR, which ended a line: an LF that
  // opens this buffer belongs to that line end.
  bool after_carriage_return = false;
};

// Tallies the lines that end in bytes[0..size): counts them into `state`
// and keeps in state.longest the longest, where a line longer than
// `longest_cap` counts as `longest_cap`, and counts the lines of
// `longest_cap` bytes or more in state.at_cap. The open line at the end is
// carried, not counted. Stops at the first 0x1A, which ends the data, and
// returns its offset; returns `size` when there is none.
std::size_t TallyLines(const char* bytes, std::size_t size,
                       std::size_t longest_cap, LineTallyState& state);

// Where the masks of the blocks of 64 bytes come from. Only kAvx2 takes the
// quicker rules for blocks whose line ends are all LF or all CR LF. The
// last bytes of a buffer, fewer than 64, are read byte by byte by all three.
enum class TallyVariant { kPortable, kSse2, kAvx2 };

// Whether `variant` runs here: kPortable everywhere, kSse2 in x86-64
// builds by GCC or Clang, kAvx2 where the processor also has AVX2 and the
// popcount, LZCNT and BMI instructions.
bool TallyVariantAvailable(TallyVariant variant);

// TallyLines with the masks of `variant`; a variant that does not run here
// runs as kPortable, which gives the same result.
std::size_t TallyLinesWith(TallyVariant variant, const char* bytes,
                           std::size_t size, std::size_t longest_cap,
                           LineTallyState& state);

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_LINE_TALLY_H_
