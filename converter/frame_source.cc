#include "converter/frame_source.h"

#include <algorithm>
#include <cerrno>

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
std::size_t FindStopByte(const char* begin, const char* end) {
  const char* p = begin;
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

void FrameSource::ReadLine(LineText& line) {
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
  LineText line;
  while (!source.AtEnd()) {
    ++result.line_count;
    source.ReadLine(line);
    result.frame_width =
        std::max(result.frame_width, static_cast<int>(line.size()));
    if (result.line_count <= lines_per_frame) {
      frame_store.row(static_cast<int>(result.line_count)) = line;
    }
  }
  for (int k = 1; k <= lines_per_frame; ++k) {
    PadToWidth(frame_store.row(k), static_cast<std::size_t>(result.frame_width));
  }
  return result;
}

}  // namespace textreel
