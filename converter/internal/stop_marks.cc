#include "converter/internal/stop_marks.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TEXTREEL_MARK_WITH_VECTORS 1
#endif

namespace textreel::internal {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1A';

// Marks the last words byte by byte, from `block` on.
bool MarkPortably(const char* bytes, std::size_t size, std::size_t block,
                  std::uint64_t* stops, std::uint64_t* line_feeds) {
  bool end_of_file = false;
  for (; block * 64 < size; ++block) {
    const std::size_t count = std::min<std::size_t>(64, size - block * 64);
    std::uint64_t stop_word = 0;
    std::uint64_t line_feed_word = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const char byte = bytes[block * 64 + i];
      const std::uint64_t bit = std::uint64_t{1} << i;
      if (byte == kLineFeed) line_feed_word |= bit;
      if (byte == kLineFeed || byte == kCarriageReturn || byte == kEndOfFile) {
        stop_word |= bit;
      }
      end_of_file |= byte == kEndOfFile;
    }
    stops[block] = stop_word;
    line_feeds[block] = line_feed_word;
  }
  return end_of_file;
}

#if defined(TEXTREEL_MARK_WITH_VECTORS)

__attribute__((target("avx2"))) bool MarkAvx2(const char* bytes,
                                              std::size_t size,
                                              std::uint64_t* stops,
                                              std::uint64_t* line_feeds) {
  const __m256i carriage_return = _mm256_set1_epi8(kCarriageReturn);
  const __m256i line_feed = _mm256_set1_epi8(kLineFeed);
  const __m256i end_of_file = _mm256_set1_epi8(kEndOfFile);
  __m256i any_end_of_file = _mm256_setzero_si256();
  std::size_t block = 0;
  for (; block * 64 + 64 <= size; ++block) {
    std::uint64_t stop_word = 0;
    std::uint64_t line_feed_word = 0;
    for (int half = 0; half < 2; ++half) {
      const __m256i chunk = _mm256_loadu_si256(
          reinterpret_cast<const __m256i*>(bytes + block * 64 + half * 32));
      const __m256i feeds = _mm256_cmpeq_epi8(chunk, line_feed);
      const __m256i ends = _mm256_cmpeq_epi8(chunk, end_of_file);
      const __m256i stop = _mm256_or_si256(
          _mm256_or_si256(feeds, _mm256_cmpeq_epi8(chunk, carriage_return)),
          ends);
      any_end_of_file = _mm256_or_si256(any_end_of_file, ends);
      stop_word |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(
                       _mm256_movemask_epi8(stop)))
                   << (half * 32);
      line_feed_word |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(
                            _mm256_movemask_epi8(feeds)))
                        << (half * 32);
    }
    stops[block] = stop_word;
    line_feeds[block] = line_feed_word;
  }
  const bool end_of_file_seen = _mm256_movemask_epi8(any_end_of_file) != 0;
  return MarkPortably(bytes, size, block, stops, line_feeds) ||
         end_of_file_seen;
}

bool MarkSse2(const char* bytes, std::size_t size, std::uint64_t* stops,
              std::uint64_t* line_feeds) {
  const __m128i carriage_return = _mm_set1_epi8(kCarriageReturn);
  const __m128i line_feed = _mm_set1_epi8(kLineFeed);
  const __m128i end_of_file = _mm_set1_epi8(kEndOfFile);
  __m128i any_end_of_file = _mm_setzero_si128();
  std::size_t block = 0;
  for (; block * 64 + 64 <= size; ++block) {
    std::uint64_t stop_word = 0;
    std::uint64_t line_feed_word = 0;
    for (int quarter = 0; quarter < 4; ++quarter) {
      const __m128i chunk = _mm_loadu_si128(
          reinterpret_cast<const __m128i*>(bytes + block * 64 + quarter * 16));
      const __m128i feeds = _mm_cmpeq_epi8(chunk, line_feed);
      const __m128i ends = _mm_cmpeq_epi8(chunk, end_of_file);
      const __m128i stop = _mm_or_si128(
          _mm_or_si128(feeds, _mm_cmpeq_epi8(chunk, carriage_return)), ends);
      any_end_of_file = _mm_or_si128(any_end_of_file, ends);
      stop_word |= static_cast<std::uint64_t>(
                       static_cast<std::uint32_t>(_mm_movemask_epi8(stop)))
                   << (quarter * 16);
      line_feed_word |= static_cast<std::uint64_t>(
                            static_cast<std::uint32_t>(_mm_movemask_epi8(feeds)))
                        << (quarter * 16);
    }
    stops[block] = stop_word;
    line_feeds[block] = line_feed_word;
  }
  const bool end_of_file_seen = _mm_movemask_epi8(any_end_of_file) != 0;
  return MarkPortably(bytes, size, block, stops, line_feeds) ||
         end_of_file_seen;
}

#endif

}  // namespace

bool MarkStopBytes(const char* bytes, std::size_t size, std::uint64_t* stops,
                   std::uint64_t* line_feeds) {
#if defined(TEXTREEL_MARK_WITH_VECTORS)
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  return has_avx2 ? MarkAvx2(bytes, size, stops, line_feeds)
                  : MarkSse2(bytes, size, stops, line_feeds);
#else
  return MarkPortably(bytes, size, 0, stops, line_feeds);
#endif
}

}  // namespace textreel::internal
