#include "converter/frame_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace textreel {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1A';

// The bytes that stop the taking of a line: both line-end bytes and 0x1A.
constexpr bool IsStopByte(char byte) {
  return byte == kCarriageReturn || byte == kLineFeed || byte == kEndOfFile;
}

constexpr unsigned char kHighestStopByte = 0x1A;

// Sets bit i of words[i / 64] (bit i % 64) for every byte of bytes[0..size)
// that is 0x1A or below: every stop byte, and the few other control bytes,
// which FindStop tests one by one. The bits past `size` are clear.
void MarkLowBytesPortably(const char* bytes, std::size_t size,
                          std::uint64_t* words) {
  for (std::size_t block = 0; block * 64 < size; ++block) {
    const std::size_t count = std::min<std::size_t>(64, size - block * 64);
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[block * 64 + i]);
      word |= static_cast<std::uint64_t>(byte <= kHighestStopByte) << i;
    }
    words[block] = word;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TEXTREEL_MARK_WITH_VECTORS 1

// The same, 64 bytes at a time with AVX2.
__attribute__((target("avx2"))) void MarkLowBytesAvx2(const char* bytes,
                                                      std::size_t size,
                                                      std::uint64_t* words) {
  const __m256i highest = _mm256_set1_epi8(static_cast<char>(kHighestStopByte));
  std::size_t block = 0;
  for (; block * 64 + 64 <= size; ++block) {
    const char* at = bytes + block * 64;
    const __m256i first =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
    const __m256i second =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 32));
    const auto first_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_min_epu8(first, highest), first)));
    const auto second_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(
        _mm256_cmpeq_epi8(_mm256_min_epu8(second, highest), second)));
    words[block] = first_bits | static_cast<std::uint64_t>(second_bits) << 32;
  }
  MarkLowBytesPortably(bytes + block * 64, size - block * 64, words + block);
}

// The same, 64 bytes at a time with SSE2, which every x86-64 processor has.
void MarkLowBytesSse2(const char* bytes, std::size_t size,
                      std::uint64_t* words) {
  const __m128i highest = _mm_set1_epi8(static_cast<char>(kHighestStopByte));
  const auto low = [&](const char* at) {
    const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(chunk, highest), chunk))));
  };
  std::size_t block = 0;
  for (; block * 64 + 64 <= size; ++block) {
    const char* at = bytes + block * 64;
    words[block] = low(at) | low(at + 16) << 16 | low(at + 32) << 32 |
                   low(at + 48) << 48;
  }
  MarkLowBytesPortably(bytes + block * 64, size - block * 64, words + block);
}
#endif

void MarkLowBytes(const char* bytes, std::size_t size, std::uint64_t* words) {
#if defined(TEXTREEL_MARK_WITH_VECTORS)
  static const bool has_avx2 = __builtin_cpu_supports("avx2");
  if (has_avx2) {
    MarkLowBytesAvx2(bytes, size, words);
  } else {
    MarkLowBytesSse2(bytes, size, words);
  }
#else
  MarkLowBytesPortably(bytes, size, words);
#endif
}

}  // namespace

Status FrameSource::Open(std::string_view path) {
  Close();
  path_.Assign(path);
  next_ = limit_ = 0;
  end_of_data_ = false;
  status_ = bytes_.Open(path);
  open_ = status_.ok();
  return status_;
}

Status FrameSource::Rewind() {
  next_ = limit_ = 0;
  end_of_data_ = false;
  status_ = open_ ? bytes_.Rewind()
                  : Status::Failure("cannot read frame file", path_.view(),
                                    EBADF);
  return status_;
}

void FrameSource::Close() {
  if (open_) bytes_.Close();
  open_ = false;
}

bool FrameSource::Fill() {
  if (end_of_data_ || !status_.ok()) return false;
  const ReadResult result = bytes_.Read(buffer_.data(), buffer_.size());
  next_ = limit_ = 0;
  if (result.error_number != 0) {
    status_ = Status::Failure("cannot read frame file", path_.view(),
                              result.error_number);
    return false;
  }
  if (result.size == 0) {
    end_of_data_ = true;
    return false;
  }
  limit_ = std::min(result.size, buffer_.size());
  MarkLowBytes(buffer_.data(), limit_, low_bytes_.data());
  return true;
}

std::size_t FrameSource::FindStop(std::size_t from) const {
  std::size_t word = from / 64;
  std::uint64_t bits = low_bytes_[word] & (~std::uint64_t{0} << (from % 64));
  const std::size_t words = (limit_ + 63) / 64;
  for (;;) {
    while (bits == 0) {
      if (++word == words) return limit_;
      bits = low_bytes_[word];
    }
    const std::size_t at =
        word * 64 + static_cast<std::size_t>(__builtin_ctzll(bits));
    if (IsStopByte(buffer_[at])) return at;
    bits &= bits - 1;
  }
}

bool FrameSource::AtEnd() {
  if (end_of_data_ || !status_.ok()) return true;
  if (next_ == limit_ && !Fill()) return true;
  if (buffer_[next_] == kEndOfFile) end_of_data_ = true;
  return end_of_data_;
}

void FrameSource::SkipLineFeedAfterCarriageReturn() {
  if (next_ == limit_ && !Fill()) return;
  if (buffer_[next_] == kLineFeed) ++next_;
}

std::string_view FrameSource::NextLine(LineText& spill) {
  if (next_ < limit_) {
    const char* begin = buffer_.data() + next_;
    const std::size_t stop = FindStop(next_);
    const std::size_t length = stop - next_;
    // A line whose end lies in the buffer is taken where it stands; only a
    // CR in the buffer's last byte needs the next read, to see whether an
    // LF follows it, and that read overwrites the line.
    if (stop < limit_ && (buffer_[stop] != kCarriageReturn || stop + 1 < limit_)) {
      const std::string_view line(begin, std::min(length, kLineCapacity));
      const char stop_byte = buffer_[stop];
      if (stop_byte == kEndOfFile) {
        next_ = stop;
        end_of_data_ = true;
      } else {
        next_ = stop + 1;
        if (stop_byte == kCarriageReturn && buffer_[next_] == kLineFeed) {
          ++next_;
        }
        // The next AtEnd() refills the buffer, so the line moves out of it.
        if (next_ == limit_) {
          spill.Assign(line);
          return spill.view();
        }
      }
      return line;
    }
  }
  ReadLineAcrossReads(spill);
  return spill.view();
}

void FrameSource::ReadLine(LineText& line) {
  const std::string_view text = NextLine(line);
  if (text.data() != line.data()) line.Assign(text);
}

void FrameSource::ReadLineAcrossReads(LineText& line) {
  line.Clear();
  // Take bytes up to the first stop byte, at most the line's capacity.
  for (;;) {
    if (next_ == limit_ && !Fill()) return;
    const std::size_t room = line.capacity() - line.size();
    const char* begin = buffer_.data() + next_;
    const std::size_t available = std::min(limit_ - next_, room);
    const std::size_t taken = std::min(FindStop(next_) - next_, available);
    line.Append(std::string_view(begin, taken));
    next_ += taken;
    if (taken < available || line.size() == line.capacity()) break;
  }
  // Skip the rest of the line up to and including its line end; a 0x1A
  // stays unconsumed and ends the data.
  for (;;) {
    if (next_ == limit_ && !Fill()) return;
    next_ = FindStop(next_);
    if (next_ == limit_) continue;
    const char stop = buffer_[next_];
    if (stop == kEndOfFile) {
      end_of_data_ = true;
      return;
    }
    ++next_;
    if (stop == kCarriageReturn) SkipLineFeedAfterCarriageReturn();
    return;
  }
}

FrameSource::LineTally FrameSource::TallyRemainingLines() {
  LineTally tally;
  if (end_of_data_ || !status_.ok()) return tally;
  // The bytes of the current line seen so far, over any number of reads;
  // whether a line has begun (AtEnd was false at its first byte); and
  // whether the last line ended with a CR, whose LF may follow.
  std::size_t length = 0;
  bool in_line = false;
  bool after_carriage_return = false;
  for (;;) {
    if (next_ == limit_ && !Fill()) break;
    if (after_carriage_return) {
      after_carriage_return = false;
      if (buffer_[next_] == kLineFeed) {
        ++next_;
        continue;
      }
    }
    if (!in_line) {
      if (buffer_[next_] == kEndOfFile) {
        end_of_data_ = true;
        break;
      }
      in_line = true;
      ++tally.count;
    }
    const std::size_t stop = FindStop(next_);
    length += stop - next_;
    next_ = stop;
    if (stop == limit_) continue;
    tally.longest = std::max(tally.longest, std::min(length, kLineCapacity));
    length = 0;
    in_line = false;
    if (buffer_[stop] == kEndOfFile) {
      end_of_data_ = true;
      break;
    }
    after_carriage_return = buffer_[stop] == kCarriageReturn;
    ++next_;
  }
  // A last line without a line end, or one that a failed read cut short.
  if (in_line) {
    tally.longest = std::max(tally.longest, std::min(length, kLineCapacity));
  }
  return tally;
}

SurveyResult SurveyPass(FrameSource& source, int lines_per_frame,
                        FrameStore& frame_store) {
  SurveyResult result;
  LineText spill;
  while (result.line_count < lines_per_frame && !source.AtEnd()) {
    ++result.line_count;
    const std::string_view line = source.NextLine(spill);
    result.frame_width =
        std::max(result.frame_width, static_cast<int>(line.size()));
    frame_store.row(static_cast<int>(result.line_count)).Assign(line);
  }
  // The lines after the first frame only count, and only their length
  // matters.
  const FrameSource::LineTally rest = source.TallyRemainingLines();
  result.line_count += rest.count;
  result.frame_width =
      std::max(result.frame_width, static_cast<int>(rest.longest));
  for (int k = 1; k <= lines_per_frame; ++k) {
    PadToWidth(frame_store.row(k), static_cast<std::size_t>(result.frame_width));
  }
  return result;
}

}  // namespace textreel
