// Marks where a frame file's stop bytes (CR, LF, 0x1A) stand in a block of
// bytes, 64 bytes to a word, for the frame source.
//
// Finding line ends through these marks costs a few instructions a line
// instead of a test of every byte. The marking itself uses AVX2 where the
// processor has it, SSE2 on every other x86-64 processor and plain C++
// elsewhere; all three give the same marks.

#ifndef TEXTREEL_CONVERTER_INTERNAL_STOP_MARKS_H_
#define TEXTREEL_CONVERTER_INTERNAL_STOP_MARKS_H_

#include <cstddef>
#include <cstdint>

namespace textreel::internal {

// Sets bit i % 64 of stops[i / 64] for every CR, LF and 0x1A of
// bytes[0..size), and the same bit of line_feeds[i / 64] for every LF. Both
// arrays need (size + 63) / 64 words; bits past `size` are clear. Returns
// whether the bytes hold a 0x1A.
bool MarkStopBytes(const char* bytes, std::size_t size, std::uint64_t* stops,
                   std::uint64_t* line_feeds);

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_STOP_MARKS_H_
