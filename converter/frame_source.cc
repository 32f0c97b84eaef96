#include "converter/frame_source.h"

#include <algorithm>
#include <cerrno>

#if defined(__SSE2__)
#include <emmintrin.h>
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

// The offset of the first stop byte in [begin, end), or end - begin.
// Sixteen bytes are tested at a time where the processor allows it; this
// search is most of the time a pass takes.
std::size_t FindStopByte(const char* begin, const char* end) {
  const char* p = begin;
#if defined(__SSE2__)
  const __m128i carriage_return = _mm_set1_epi8(kCarriageReturn);
  const __m128i line_feed = _mm_set1_epi8(kLineFeed);
  const __m128i end_of_file = _mm_set1_epi8(kEndOfFile);
  while (end - p >= 16) {
    const __m128i bytes =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, carriage_return),
                     _mm_cmpeq_epi8(bytes, line_feed)),
        _mm_cmpeq_epi8(bytes, end_of_file));
    const int mask = _mm_movemask_epi8(stops);
    if (mask != 0) {
      return static_cast<std::size_t>(p - begin) +
             static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
    }
    p += 16;
  }
#endif
  while (p != end && !IsStopByte(*p)) ++p;
  return static_cast<std::size_t>(p - begin);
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
  limit_ = result.size;
  return true;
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
    const std::size_t length =
        FindStopByte(begin, buffer_.data() + limit_);
    const std::size_t stop = next_ + length;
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
    const std::size_t taken = FindStopByte(begin, begin + available);
    line.Append(std::string_view(begin, taken));
    next_ += taken;
    if (taken < available || line.size() == line.capacity()) break;
  }
  // Skip the rest of the line up to and including its line end; a 0x1A
  // stays unconsumed and ends the data.
  for (;;) {
    if (next_ == limit_ && !Fill()) return;
    const char* begin = buffer_.data() + next_;
    next_ += FindStopByte(begin, buffer_.data() + limit_);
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

SurveyResult SurveyPass(FrameSource& source, int lines_per_frame,
                        FrameStore& frame_store) {
  SurveyResult result;
  LineText spill;
  while (!source.AtEnd()) {
    ++result.line_count;
    const std::string_view line = source.NextLine(spill);
    result.frame_width =
        std::max(result.frame_width, static_cast<int>(line.size()));
    if (result.line_count <= lines_per_frame) {
      frame_store.row(static_cast<int>(result.line_count)).Assign(line);
    }
  }
  for (int k = 1; k <= lines_per_frame; ++k) {
    PadToWidth(frame_store.row(k), static_cast<std::size_t>(result.frame_width));
  }
  return result;
}

}  // namespace textreel
