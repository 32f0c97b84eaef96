// UTF-8 as the converter reads and writes it: one code point read under the
// rules for invalid sequences, one code point appended, whether a text is
// valid throughout, a count of a text's valid and invalid sequences as it
// comes in pieces, how many bytes the first code points of a text take,
// and how long a run of printable ASCII is.
//
// What the code points mean (clusters, widths, the pictures of controls) is
// left to cells.h, and what a line's bytes become to the line decoder.

#ifndef TEXTREEL_CONVERTER_TEXT_UTF8_H_
#define TEXTREEL_CONVERTER_TEXT_UTF8_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace textreel::text {

// The longest UTF-8 sequence, in bytes.
inline constexpr std::size_t kMaxUtf8Bytes = 4;

inline bool IsUtf8Continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// One step of reading UTF-8: a code point and the bytes it took, or, for
// an invalid sequence, the length of its maximal subpart (the longest
// start of a valid sequence found there, at least one byte), which a
// reader shows as one U+FFFD. The next sequence starts at the first byte
// that did not fit.
struct Utf8Step {
  char32_t code_point = 0;
  std::size_t length = 1;
  bool valid = false;
};

// Reads the sequence at `bytes`, of which `available` (at least 1) remain.
// A sequence is invalid when its lead byte starts none (0x80 to 0xC1, 0xF5
// to 0xFF), when it is cut short by the end or by a byte that cannot
// follow, or when it would be an overlong form, a surrogate (U+D800 to
// U+DFFF) or a value past U+10FFFF; the last three are told from the first
// continuation byte, so that E0 80, ED A0 and F4 90 are each a subpart of
// one byte.
inline Utf8Step ReadUtf8(const unsigned char* bytes, std::size_t available) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return {lead, 1, true};
  std::size_t continuations;
  char32_t code_point;
  // The range the first continuation byte must fall in, which excludes
  // overlong forms, surrogates and values past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0xC2) {
    return {};
  } else if (lead < 0xE0) {
    continuations = 1;
    code_point = lead & 0x1F;
  } else if (lead < 0xF0) {
    continuations = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead < 0xF5) {
    continuations = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  for (std::size_t k = 1; k <= continuations; ++k) {
    if (k >= available || bytes[k] < low || bytes[k] > high) {
      return {0, k, false};
    }
    code_point = code_point << 6 | (bytes[k] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {code_point, continuations + 1, true};
}

// Writes the UTF-8 form of `code_point` (a scalar value) to `out`, which
// has room for kMaxUtf8Bytes, and returns its length.
std::size_t EncodeUtf8(char32_t code_point, char* out);

// Appends the UTF-8 form of `code_point` (a scalar value) to `text`.
void AppendUtf8(std::string& text, char32_t code_point);

// The UTF-8 byte order mark, which a frame file's first line may begin
// with and which is no character of it.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// `first_line` without the byte order mark it begins with, if any.
inline std::string_view WithoutByteOrderMark(std::string_view first_line) {
  if (first_line.starts_with(kByteOrderMark)) {
    first_line.remove_prefix(kByteOrderMark.size());
  }
  return first_line;
}

// Whether `bytes` is valid UTF-8 throughout: every sequence reads as valid
// under ReadUtf8's rules.
bool IsValidUtf8(std::string_view bytes);

// The bytes of the sequence that `lead` begins when it can begin a valid
// one: 1 for ASCII, 2 to 4 for a lead byte, 0 for a byte that begins none
// (a continuation byte, C0, C1, F5 to FF).
int SequenceLength(unsigned char lead);

// How well a text that comes in pieces reads as UTF-8: its valid sequences
// of more than one byte, its invalid ones (each maximal subpart one, as
// ReadUtf8 reads them), and where the first invalid one begins, in bytes
// from the start of the first piece. A sequence that one piece cuts is
// carried into the next; Finish ends the text, where a sequence left open
// is invalid.
class Utf8Census {
 public:
  void Feed(std::string_view piece);
  void Finish();
  std::int64_t multibyte() const { return multibyte_; }
  std::int64_t invalid() const { return invalid_; }
  // Where the first invalid sequence begins; meaningful when invalid() > 0.
  std::uint64_t first_invalid() const { return first_invalid_; }
  // The bytes fed so far.
  std::uint64_t size() const { return size_; }

 private:
  // Counts the sequence read at `offset` in the text.
  void Count(const Utf8Step& step, std::uint64_t offset) {
    if (step.valid) {
      multibyte_ += step.length > 1;
    } else if (invalid_++ == 0) {
      first_invalid_ = offset;
    }
  }

  std::int64_t multibyte_ = 0;
  std::int64_t invalid_ = 0;
  std::uint64_t first_invalid_ = 0;
  std::uint64_t size_ = 0;
  unsigned char carry_[kMaxUtf8Bytes] = {};
  std::size_t carried_ = 0;
};

// The bytes that the first `count` code points of `text` take, or all of
// `text` when it holds fewer. A code point is a byte that is no
// continuation byte and the continuation bytes after it, which on valid
// UTF-8 is one sequence.
std::size_t CodePointBytes(std::string_view text, std::size_t count);

// The code points of `text`, counted as CodePointBytes counts them.
std::size_t CountCodePoints(std::string_view text);

// The length of the run of printable ASCII bytes (0x20 to 0x7E) that
// `bytes` starts with.
std::size_t PrintableAsciiLength(std::string_view bytes);

// Whether `text` holds a lead byte of a code point past U+FFFF (F0 to F4),
// as most emoji are. The bytes are tested as a range in one pass, which
// the compiler turns into a vector loop.
inline bool HasCodePointPastBmp(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0xF0 && byte <= 0xF4) return true;
  }
  return false;
}

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_UTF8_H_
