#include "converter/internal/line_tally.h"

#include <algorithm>
#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#define TEXTREEL_TALLY_WITH_VECTORS 1
#endif

namespace textreel::internal {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1A';

// The stop bytes of one block: bit i stands for byte i of the block.
struct BlockStops {
  std::uint64_t line_feeds = 0;
  std::uint64_t carriage_returns = 0;
  std::uint64_t end_of_file = 0;
};

// The running tally inside one call, kept in registers. Positions count
// from the start of the call's bytes; line_start is negative while the
// open line began in an earlier buffer.
struct Tally {
  std::int64_t count;
  std::int64_t longest;
  std::int64_t line_start;
  // 1 when the byte before the current block is a CR (which ended a line).
  std::uint64_t carriage_return_before;
  // Lines that reached the cap, and the number of the first.
  std::int64_t at_cap;
  std::int64_t first_at_cap;
};

// The masks of the first `size` bytes of a block (fewer than 64 at the end
// of a buffer), byte by byte.
BlockStops StopsPortably(const char* bytes, std::size_t size) {
  BlockStops stops;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (bytes[i] == kLineFeed) stops.line_feeds |= bit;
    if (bytes[i] == kCarriageReturn) stops.carriage_returns |= bit;
    if (bytes[i] == kEndOfFile) stops.end_of_file |= bit;
  }
  return stops;
}

// Takes in the line ends of the block at `base`: `ends` has a bit for each
// byte that ends a line, `joined` one for each LF that completes a CR LF
// (and so belongs to no line), and `carriage_return_after` says whether the
// block's last byte is a CR.
//
// Only the first line that ends in the block can be long: it may have begun
// blocks ago, while any other ends within the block, under 64 bytes. So the
// block costs the same few instructions whatever it holds, without a branch
// on how many lines end in it, which a processor could not foresee; the
// short lines are measured one by one only while no line of 64 bytes or
// more has been seen.
inline void TallyEnds(std::uint64_t ends, std::uint64_t joined,
                      std::uint64_t carriage_return_after, std::int64_t base,
                      std::int64_t longest_cap, Tally& tally) {
  tally.carriage_return_before = carriage_return_after;
  // The LF of a CR LF split by the block boundary is no part of the next
  // line.
  tally.line_start += static_cast<std::int64_t>(joined & 1);

  // With the top bit as a stand-in end, the first and last end are defined
  // for a block without any; `any` then discards what they give.
  const bool any = ends != 0;
  const std::int64_t first =
      base + std::countr_zero(ends | (std::uint64_t{1} << 63));
  const int last = 63 - std::countl_zero(ends | 1);
  const std::int64_t length = std::min(first - tally.line_start, longest_cap);
  tally.longest = std::max(tally.longest, any ? length : 0);
  // Only this line can reach the cap, and hardly any line does: a branch
  // that is almost never taken costs less than working it out every time.
  if (length == longest_cap && any) [[unlikely]] {
    if (tally.at_cap++ == 0) tally.first_at_cap = tally.count + 1;
  }
  tally.count += std::popcount(ends);

  if (tally.longest < 64 && (ends & (ends - 1)) != 0) {
    // The lines that begin and end inside the block.
    std::uint64_t rest = ends & (ends - 1);
    int end = std::countr_zero(ends);
    for (; rest != 0; rest &= rest - 1) {
      const int next_end = std::countr_zero(rest);
      // The line begins after the previous end and its LF, if joined.
      const auto skipped = static_cast<int>((joined >> end >> 1) & 1);
      tally.longest =
          std::max(tally.longest,
                   static_cast<std::int64_t>(next_end - end - 1 - skipped));
      end = next_end;
    }
  }
  // The next line begins after the last end, and after its LF where the
  // LF is in this block (shifting in two steps, as `last` may be 63).
  const auto next_start =
      base + last + 1 + static_cast<std::int64_t>((joined >> last >> 1) & 1);
  tally.line_start = any ? next_start : tally.line_start;
}

// Takes in the stop bytes of the block of `size` bytes at `base`.
inline void TallyBlock(const BlockStops& stops, std::int64_t base,
                       std::size_t size, std::int64_t longest_cap,
                       Tally& tally) {
  // An LF directly after a CR completes that CR's line end; every other LF
  // and every CR ends a line.
  const std::uint64_t after_returns =
      (stops.carriage_returns << 1) | tally.carriage_return_before;
  TallyEnds(stops.carriage_returns | (stops.line_feeds & ~after_returns),
            stops.line_feeds & after_returns,
            (stops.carriage_returns >> (size - 1)) & 1, base, longest_cap,
            tally);
}

// Takes in the block at `base` and reports whether a 0x1A in it ended the
// data; then `end_of_data` is its offset. Only the bytes before the 0x1A
// count.
inline bool TallyBlockToEnd(BlockStops stops, std::int64_t base,
                            std::size_t size, std::int64_t longest_cap,
                            Tally& tally, std::int64_t& end_of_data) {
  if (stops.end_of_file == 0) {
    TallyBlock(stops, base, size, longest_cap, tally);
    return false;
  }
  const int at = std::countr_zero(stops.end_of_file);
  const std::uint64_t before = (std::uint64_t{1} << at) - 1;
  stops.line_feeds &= before;
  stops.carriage_returns &= before;
  TallyBlock(stops, base, size, longest_cap, tally);
  end_of_data = base + at;
  return true;
}

// The blocks that fill 64 bytes; returns the offset where they stop: the
// 0x1A that ended the data, or the start of the last, partial block.
//
// The loop works on a copy of the tally, a local object whose fields the
// compiler keeps in registers; through the reference it would store and
// load them again for every block.
template <typename LoadStops>
inline std::size_t TallyWholeBlocks(const char* bytes, std::size_t size,
                                    std::int64_t longest_cap, Tally& tally,
                                    bool& ended, LoadStops load_stops) {
  Tally local = tally;
  std::size_t base = 0;
  for (; base + 64 <= size; base += 64) {
    std::int64_t end_of_data = 0;
    if (TallyBlockToEnd(load_stops(bytes + base),
                        static_cast<std::int64_t>(base), 64, longest_cap, local,
                        end_of_data)) {
      ended = true;
      tally = local;
      return static_cast<std::size_t>(end_of_data);
    }
  }
  tally = local;
  return base;
}

#if defined(TEXTREEL_TALLY_WITH_VECTORS)

// The 32 or 16 bits of a comparison's mask, as a word to shift into place.
inline std::uint64_t MaskBits(int mask) {
  return static_cast<std::uint32_t>(mask);
}

__attribute__((target("avx2"))) inline BlockStops StopsAvx2(const char* bytes) {
  const __m256i line_feed = _mm256_set1_epi8(kLineFeed);
  const __m256i carriage_return = _mm256_set1_epi8(kCarriageReturn);
  const __m256i end_of_file = _mm256_set1_epi8(kEndOfFile);
  BlockStops stops;
  for (int half = 0; half < 2; ++half) {
    const __m256i chunk =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + half * 32));
    const int shift = half * 32;
    stops.line_feeds |=
        MaskBits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, line_feed)))
        << shift;
    stops.carriage_returns |= MaskBits(_mm256_movemask_epi8(
                                  _mm256_cmpeq_epi8(chunk, carriage_return)))
                              << shift;
    stops.end_of_file |=
        MaskBits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(chunk, end_of_file)))
        << shift;
  }
  return stops;
}

inline BlockStops StopsSse2(const char* bytes) {
  const __m128i line_feed = _mm_set1_epi8(kLineFeed);
  const __m128i carriage_return = _mm_set1_epi8(kCarriageReturn);
  const __m128i end_of_file = _mm_set1_epi8(kEndOfFile);
  BlockStops stops;
  for (int quarter = 0; quarter < 4; ++quarter) {
    const __m128i chunk =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + quarter * 16));
    const int shift = quarter * 16;
    stops.line_feeds |=
        MaskBits(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, line_feed))) << shift;
    stops.carriage_returns |=
        MaskBits(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, carriage_return)))
        << shift;
    stops.end_of_file |=
        MaskBits(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, end_of_file)))
        << shift;
  }
  return stops;
}

// The whole loop is compiled for AVX2 and the bit-count instructions that
// come with it (popcount, leading and trailing zero counts), so that the
// masks and the bit counts are single instructions inside it.
__attribute__((target("avx2,popcnt,lzcnt,bmi"))) std::size_t
TallyWholeBlocksAvx2(const char* bytes, std::size_t size,
                     std::int64_t longest_cap, Tally& tally, bool& ended) {
  const __m256i line_feed = _mm256_set1_epi8(kLineFeed);
  const __m256i carriage_return = _mm256_set1_epi8(kCarriageReturn);
  const __m256i end_of_file = _mm256_set1_epi8(kEndOfFile);
  // A local copy, as in TallyWholeBlocks.
  Tally local = tally;
  std::size_t base = 0;
  for (; base + 64 <= size; base += 64) {
    // Nearly every block of a file has no 0x1A, and line ends all of one
    // kind, LF or CR LF, as the file was written. Those blocks skip the
    // general rule: their LFs, or their CRs, are the line ends.
    const __m256i low =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + base));
    const __m256i high =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + base + 32));
    const __m256i ends_of_data =
        _mm256_or_si256(_mm256_cmpeq_epi8(low, end_of_file),
                        _mm256_cmpeq_epi8(high, end_of_file));
    if (_mm256_testz_si256(ends_of_data, ends_of_data)) {
      const std::uint64_t line_feeds =
          MaskBits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, line_feed))) |
          MaskBits(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, line_feed)))
              << 32;
      const std::uint64_t carriage_returns =
          MaskBits(
              _mm256_movemask_epi8(_mm256_cmpeq_epi8(low, carriage_return))) |
          MaskBits(
              _mm256_movemask_epi8(_mm256_cmpeq_epi8(high, carriage_return)))
              << 32;
      const auto at = static_cast<std::int64_t>(base);
      if ((carriage_returns | local.carriage_return_before) == 0) {
        TallyEnds(line_feeds, 0, 0, at, longest_cap, local);
      } else if (line_feeds ==
                 ((carriage_returns << 1) | local.carriage_return_before)) {
        TallyEnds(carriage_returns, line_feeds, carriage_returns >> 63, at,
                  longest_cap, local);
      } else {
        TallyBlock(BlockStops{line_feeds, carriage_returns, 0}, at, 64,
                   longest_cap, local);
      }
      continue;
    }
    std::int64_t end_of_data = 0;
    if (TallyBlockToEnd(StopsAvx2(bytes + base),
                        static_cast<std::int64_t>(base), 64, longest_cap, local,
                        end_of_data)) {
      ended = true;
      tally = local;
      return static_cast<std::size_t>(end_of_data);
    }
  }
  tally = local;
  return base;
}

#endif

BlockStops StopsOfWholeBlockPortably(const char* bytes) {
  return StopsPortably(bytes, 64);
}

#if defined(TEXTREEL_TALLY_WITH_VECTORS)

// Whether TallyWholeBlocksAvx2 runs here. Processors with AVX2 have the bit
// counts too, but a virtual machine may hide one, so each is asked for.
bool ProcessorHasAvx2AndBitCounts() {
  if (!__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("popcnt")) {
    return false;
  }
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0 ||
      (ebx & bit_BMI) == 0) {
    return false;
  }
  return __get_cpuid(0x80000001, &eax, &ebx, &ecx, &edx) != 0 &&
         (ecx & bit_LZCNT) != 0;
}

#endif

// The whole blocks, with the masks of `variant`, which must run here.
std::size_t TallyWholeBlocksWith([[maybe_unused]] TallyVariant variant,
                                 const char* bytes, std::size_t size,
                                 std::int64_t longest_cap, Tally& tally,
                                 bool& ended) {
#if defined(TEXTREEL_TALLY_WITH_VECTORS)
  switch (variant) {
    case TallyVariant::kAvx2:
      return TallyWholeBlocksAvx2(bytes, size, longest_cap, tally, ended);
    case TallyVariant::kSse2:
      return TallyWholeBlocks(bytes, size, longest_cap, tally, ended,
                              StopsSse2);
    case TallyVariant::kPortable:
      break;
  }
#endif
  return TallyWholeBlocks(bytes, size, longest_cap, tally, ended,
                          StopsOfWholeBlockPortably);
}

// TallyLines with the whole blocks' masks from `variant`, which must run
// here. The last bytes, fewer than 64, are read byte by byte whatever the
// variant.
std::size_t TallyLinesIn(TallyVariant variant, const char* bytes,
                         std::size_t size, std::size_t longest_cap,
                         LineTallyState& state) {
  if (size == 0) return 0;
  const auto cap = static_cast<std::int64_t>(longest_cap);
  Tally tally{state.count,
              static_cast<std::int64_t>(state.longest),
              -static_cast<std::int64_t>(state.carried),
              state.after_carriage_return ? std::uint64_t{1} : 0,
              state.at_cap,
              state.first_at_cap};
  bool ended = false;
  std::size_t done =
      TallyWholeBlocksWith(variant, bytes, size, cap, tally, ended);
  if (!ended && done < size) {
    // The last bytes, fewer than 64.
    std::int64_t end_of_data = 0;
    ended = TallyBlockToEnd(StopsPortably(bytes + done, size - done),
                            static_cast<std::int64_t>(done), size - done, cap,
                            tally, end_of_data);
    done = ended ? static_cast<std::size_t>(end_of_data) : size;
  }
  state.count = tally.count;
  state.longest = static_cast<std::size_t>(tally.longest);
  state.at_cap = tally.at_cap;
  state.first_at_cap = tally.first_at_cap;
  state.carried = static_cast<std::size_t>(static_cast<std::int64_t>(done) -
                                           tally.line_start);
  state.after_carriage_return = !ended && tally.carriage_return_before != 0;
  return done;
}

TallyVariant BestTallyVariant() {
  if (TallyVariantAvailable(TallyVariant::kAvx2)) return TallyVariant::kAvx2;
  if (TallyVariantAvailable(TallyVariant::kSse2)) return TallyVariant::kSse2;
  return TallyVariant::kPortable;
}

}  // namespace

bool TallyVariantAvailable(TallyVariant variant) {
  switch (variant) {
    case TallyVariant::kPortable:
      return true;
    case TallyVariant::kSse2:
#if defined(TEXTREEL_TALLY_WITH_VECTORS)
      return true;
#else
      return false;
#endif
    case TallyVariant::kAvx2: {
#if defined(TEXTREEL_TALLY_WITH_VECTORS)
      static const bool has_avx2 = ProcessorHasAvx2AndBitCounts();
      return has_avx2;
#else
      return false;
#endif
    }
  }
  return false;
}

std::size_t TallyLines(const char* bytes, std::size_t size,
                       std::size_t longest_cap, LineTallyState& state) {
  static const TallyVariant best = BestTallyVariant();
  return TallyLinesIn(best, bytes, size, longest_cap, state);
}

std::size_t TallyLinesWith(TallyVariant variant, const char* bytes,
                           std::size_t size, std::size_t longest_cap,
                           LineTallyState& state) {
  return TallyLinesIn(
      TallyVariantAvailable(variant) ? variant : TallyVariant::kPortable, bytes,
      size, longest_cap, state);
}

}  // namespace textreel::internal
