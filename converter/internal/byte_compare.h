// Byte-string comparisons for the encoder's inner loop, sixteen bytes at a
// time where the processor allows it and byte by byte elsewhere.
//
// Both ask only for the bytes they are given: nothing is read before the
// start or past the end of either range.

#ifndef TEXTREEL_CONVERTER_INTERNAL_BYTE_COMPARE_H_
#define TEXTREEL_CONVERTER_INTERNAL_BYTE_COMPARE_H_

#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace textreel::internal {

// True when a[0..count) and b[0..count) hold the same bytes.
inline bool SameBytes(const char* a, const char* b, std::size_t count) {
#if defined(__SSE2__)
  if (count >= 16) {
    // Every block is compared and one test made at the end: the ranges
    // compared are mostly equal, and a loop that can leave early would
    // wait for each block's result.
    __m128i same = _mm_cmpeq_epi8(
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + count - 16)),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + count - 16)));
    for (std::size_t i = 0; i + 16 < count; i += 16) {
      same = _mm_and_si128(
          same, _mm_cmpeq_epi8(
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i)),
                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i))));
    }
    return _mm_movemask_epi8(same) == 0xFFFF;
  }
#endif
  // memcmp may not be given a null pointer, even for no bytes.
  return count == 0 || std::memcmp(a, b, count) == 0;
}

// Calls visit(i) for every i in [0, count) where a[i] differs from b[i], in
// ascending order of i.
template <typename Visit>
void ForEachDifference(const char* a, const char* b, std::size_t count,
                       Visit&& visit) {
  std::size_t i = 0;
#if defined(__SSE2__)
  for (; i + 16 <= count; i += 16) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    auto differ =
        static_cast<unsigned>(~_mm_movemask_epi8(_mm_cmpeq_epi8(x, y))) &
        0xFFFFu;
    while (differ != 0) {
      visit(i + static_cast<std::size_t>(__builtin_ctz(differ)));
      differ &= differ - 1;
    }
  }
#endif
  for (; i < count; ++i) {
    if (a[i] != b[i]) visit(i);
  }
}

// Copies count bytes from `from` to `to` (ranges apart), sixteen at a time
// where the processor allows it. For the short rows of a frame this is
// quicker than the copy the compiler would expand.
inline void CopyBytes(char* to, const char* from, std::size_t count) {
#if defined(__SSE2__)
  if (count >= 16) {
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(to + i),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i)));
    }
    if (i < count) {
      // The last sixteen bytes, overlapping bytes already copied.
      _mm_storeu_si128(
          reinterpret_cast<__m128i*>(to + count - 16),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + count - 16)));
    }
    return;
  }
#endif
  for (std::size_t i = 0; i < count; ++i) to[i] = from[i];
}

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_BYTE_COMPARE_H_
