// Finds a frame file's stop bytes (CR, LF, 0x1A) for the frame source: the
// end of one line, or marks for all of them in a block of bytes, 64 bytes to
// a word.
//
// Counting lines through the marks costs a few instructions a word instead
// of a test of every byte. The marking uses AVX2 where the processor has it,
// SSE2 on every other x86-64 processor and plain C++ elsewhere; all three
// give the same marks.

#ifndef TEXTREEL_CONVERTER_INTERNAL_STOP_MARKS_H_
#define TEXTREEL_CONVERTER_INTERNAL_STOP_MARKS_H_

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textreel::internal {

// Sets bit i % 64 of stops[i / 64] for every CR, LF and 0x1A of
// bytes[0..size), and the same bit of line_feeds[i / 64] for every LF. Both
// arrays need (size + 63) / 64 words; bits past `size` are clear. Returns
// whether the bytes hold a 0x1A.
bool MarkStopBytes(const char* bytes, std::size_t size, std::uint64_t* stops,
                   std::uint64_t* line_feeds);

// The offset of the first CR, LF or 0x1A in [begin, end), or end - begin:
// the search for one line's end, sixteen bytes at a time where the
// processor allows it, for readers that need no marks.
inline std::size_t FindStopByte(const char* begin, const char* end) {
  const char* at = begin;
#if defined(__SSE2__)
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i line_feed = _mm_set1_epi8('\n');
  const __m128i end_of_file = _mm_set1_epi8('\x1A');
  for (; end - at >= 16; at += 16) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const int stops = _mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(chunk, carriage_return),
                     _mm_cmpeq_epi8(chunk, line_feed)),
        _mm_cmpeq_epi8(chunk, end_of_file)));
    if (stops != 0) {
      return static_cast<std::size_t>(at - begin) +
             static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(stops)));
    }
  }
#endif
  while (at != end && *at != '\r' && *at != '\n' && *at != '\x1A') ++at;
  return static_cast<std::size_t>(at - begin);
}

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_STOP_MARKS_H_
