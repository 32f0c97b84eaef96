#include "converter/text/utf8.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#define TEXTREEL_UTF8_WITH_SSE2 1
#endif

namespace textreel::text {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;
constexpr unsigned char kDelete = 0x7F;
// The scans below find the first byte of a word from its lowest bits.
constexpr bool kLittleEndian = std::endian::native == std::endian::little;

std::uint64_t LoadWord(const unsigned char* bytes) {
  std::uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// The high bit of each byte of `word` that is not printable ASCII: high
// bit set, below 0x20, or DEL. Past the first such byte, a byte may be
// marked that is printable (a borrow runs on from a byte below 0x20), so
// only the lowest mark tells a position.
std::uint64_t NonPrintableMarks(std::uint64_t word) {
  const std::uint64_t below_space =
      (word - 0x20 * kEveryByte) & ~word & kHighBits;
  const std::uint64_t delete_bytes = word ^ (kDelete * kEveryByte);
  const std::uint64_t is_delete =
      (delete_bytes - kEveryByte) & ~delete_bytes & kHighBits;
  return (word & kHighBits) | below_space | is_delete;
}

// The index of the byte of the lowest mark (`marks` not 0).
std::size_t FirstMarkedByte(std::uint64_t marks) {
  return static_cast<std::size_t>(std::countr_zero(marks)) / 8;
}

// Where the first byte from 0x80 on is at or after `i`, or `size`.
std::size_t SkipAscii(const unsigned char* data, std::size_t i,
                      std::size_t size) {
#if defined(TEXTREEL_UTF8_WITH_SSE2)
  for (; size - i >= 16; i += 16) {
    const __m128i block =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const int high = _mm_movemask_epi8(block);
    if (high != 0)
      return i + static_cast<std::size_t>(
                     std::countr_zero(static_cast<unsigned>(high)));
  }
#endif
  if constexpr (kLittleEndian) {
    for (; size - i >= 8; i += 8) {
      const std::uint64_t high = LoadWord(data + i) & kHighBits;
      if (high != 0) return i + FirstMarkedByte(high);
    }
  }
  while (i < size && data[i] < 0x80) ++i;
  return i;
}

}  // namespace

std::size_t EncodeUtf8(char32_t code_point, char* out) {
  if (code_point < 0x80) {
    out[0] = static_cast<char>(code_point);
    return 1;
  }
  if (code_point < 0x800) {
    out[0] = static_cast<char>(0xC0 | code_point >> 6);
    out[1] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 2;
  }
  if (code_point < 0x10000) {
    out[0] = static_cast<char>(0xE0 | code_point >> 12);
    out[1] = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (code_point & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | code_point >> 18);
  out[1] = static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
  out[2] = static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
  out[3] = static_cast<char>(0x80 | (code_point & 0x3F));
  return 4;
}

void AppendUtf8(std::string& text, char32_t code_point) {
  char bytes[kMaxUtf8Bytes];
  text.append(bytes, EncodeUtf8(code_point, bytes));
}

int SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

void Utf8Census::Feed(std::string_view piece) {
  const auto* data = reinterpret_cast<const unsigned char*>(piece.data());
  const std::size_t size = piece.size();
  const std::uint64_t start = size_;
  size_ += size;
  std::size_t i = 0;
  if (carried_ > 0) {
    // The open sequence with as many of the piece's bytes as it can take.
    unsigned char joined[kMaxUtf8Bytes];
    std::memcpy(joined, carry_, carried_);
    const std::size_t taken = std::min(kMaxUtf8Bytes - carried_, size);
    std::memcpy(joined + carried_, data, taken);
    const std::size_t available = carried_ + taken;
    const Utf8Step step = ReadUtf8(joined, available);
    // The carried bytes were a valid start, so the step takes them all.
    if (!step.valid && step.length == available) {
      std::memcpy(carry_, joined, available);
      carried_ = available;
      return;
    }
    Count(step, start - carried_);
    i = step.length - carried_;
    carried_ = 0;
  }
  while (i < size) {
    i = SkipAscii(data, i, size);
    while (i < size && data[i] >= 0x80) {
      const Utf8Step step = ReadUtf8(data + i, size - i);
      // A valid start cut by the piece's end waits for the next piece.
      if (!step.valid && i + step.length == size &&
          static_cast<std::size_t>(SequenceLength(data[i])) > step.length) {
        std::memcpy(carry_, data + i, step.length);
        carried_ = step.length;
        return;
      }
      Count(step, start + i);
      i += step.length;
    }
  }
}

void Utf8Census::Finish() {
  if (carried_ == 0) return;
  Count(Utf8Step{}, size_ - carried_);
  carried_ = 0;
}

bool IsValidUtf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = SkipAscii(data, 0, size);
  while (i < size) {
    // Text that is not ASCII tends to stay so for a while: read sequences
    // until the next ASCII byte, then skip ASCII again.
    do {
      const unsigned char lead = data[i];
      std::size_t continuations;
      unsigned char low = 0x80;
      unsigned char high = 0xBF;
      if (lead < 0xC2) {
        return false;
      } else if (lead < 0xE0) {
        continuations = 1;
      } else if (lead < 0xF0) {
        continuations = 2;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
      } else if (lead < 0xF5) {
        continuations = 3;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
      } else {
        return false;
      }
      if (size - i <= continuations) return false;
      if (data[i + 1] < low || data[i + 1] > high) return false;
      for (std::size_t k = 2; k <= continuations; ++k) {
        if (!IsUtf8Continuation(data[i + k])) return false;
      }
      i += continuations + 1;
    } while (i < size && data[i] >= 0x80);
    i = SkipAscii(data, i, size);
  }
  return true;
}

std::size_t CodePointBytes(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (; count > 0 && at < text.size(); --count) {
    ++at;
    while (at < text.size() &&
           IsUtf8Continuation(static_cast<unsigned char>(text[at]))) {
      ++at;
    }
  }
  return at;
}

std::size_t CountCodePoints(std::string_view text) {
  std::size_t count = 0;
  for (const char byte : text) {
    count += !IsUtf8Continuation(static_cast<unsigned char>(byte));
  }
  // A text that starts with continuation bytes has them as its first
  // code point, as CodePointBytes reads it.
  if (!text.empty() &&
      IsUtf8Continuation(static_cast<unsigned char>(text[0]))) {
    ++count;
  }
  return count;
}

std::size_t PrintableAsciiLength(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
#if defined(TEXTREEL_UTF8_WITH_SSE2)
  // Printable ASCII is 0x20 to 0x7E: as signed bytes, above 0x1F and
  // below 0x7F, which leaves out every byte from 0x80 on.
  const __m128i below = _mm_set1_epi8(0x1F);
  const __m128i above = _mm_set1_epi8(0x7F);
  for (; size - i >= 16; i += 16) {
    const __m128i block =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    const __m128i printable = _mm_and_si128(_mm_cmpgt_epi8(block, below),
                                            _mm_cmplt_epi8(block, above));
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(printable));
    if (mask != 0xFFFF) {
      return i + static_cast<std::size_t>(std::countr_one(mask));
    }
  }
#endif
  if constexpr (kLittleEndian) {
    for (; size - i >= 8; i += 8) {
      const std::uint64_t marks = NonPrintableMarks(LoadWord(data + i));
      if (marks != 0) return i + FirstMarkedByte(marks);
    }
  }
  while (i < size && data[i] >= 0x20 && data[i] < kDelete) ++i;
  return i;
}

}  // namespace textreel::text
