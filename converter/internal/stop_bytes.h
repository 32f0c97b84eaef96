// Finds the end of one line of a frame file for the frame source: the first
// stop byte (CR, LF, 0x1A), sixteen bytes at a time where the processor
// allows it. Counting all the lines of a buffer is line_tally.h's.

#ifndef TEXTREEL_CONVERTER_INTERNAL_STOP_BYTES_H_
#define TEXTREEL_CONVERTER_INTERNAL_STOP_BYTES_H_

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textreel::internal {

// How FindStopByteWith looks: byte by byte, or sixteen bytes at a time with
// SSE2 (and byte by byte over the last fewer than sixteen).
enum class StopSearch { kPortable, kSse2 };

// FindStopByte's way of looking: SSE2 wherever the build targets it, as
// every x86-64 build does.
#if defined(__SSE2__)
inline constexpr StopSearch kBestStopSearch = StopSearch::kSse2;
#else
inline constexpr StopSearch kBestStopSearch = StopSearch::kPortable;
#endif

// Whether `search` runs here. SSE2 belongs to every x86-64 processor, so
// the build's target alone decides.
constexpr bool StopSearchAvailable(StopSearch search) {
  return search == StopSearch::kPortable || search == kBestStopSearch;
}

// FindStopByte, looking as `search` says; a search that does not run here
// looks byte by byte, which gives the same result.
inline std::size_t FindStopByteWith([[maybe_unused]] StopSearch search,
                                    const char* begin, const char* end) {
  const char* at = begin;
#if defined(__SSE2__)
  if (search == StopSearch::kSse2) {
    const __m128i carriage_return = _mm_set1_epi8('\r');
    const __m128i line_feed = _mm_set1_epi8('\n');
    const __m128i end_of_file = _mm_set1_epi8('\x1A');
    for (; end - at >= 16; at += 16) {
      const __m128i chunk =
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      const int stops = _mm_movemask_epi8(
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, carriage_return),
                                    _mm_cmpeq_epi8(chunk, line_feed)),
                       _mm_cmpeq_epi8(chunk, end_of_file)));
      if (stops != 0) {
        return static_cast<std::size_t>(at - begin) +
               static_cast<std::size_t>(
                   __builtin_ctz(static_cast<unsigned>(stops)));
      }
    }
  }
#endif
  while (at != end && *at != '\r' && *at != '\n' && *at != '\x1A') ++at;
  return static_cast<std::size_t>(at - begin);
}

// The offset of the first CR, LF or 0x1A in [begin, end), or end - begin:
// the search for one line's end.
inline std::size_t FindStopByte(const char* begin, const char* end) {
  return FindStopByteWith(kBestStopSearch, begin, end);
}

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_STOP_BYTES_H_
