#include "converter/recording/line_reader.h"

#include <algorithm>
#include <cstring>

namespace textreel::recording {
namespace {

constexpr std::size_t kBlockSize = std::size_t{1} << 16;

std::string_view StripCarriageReturn(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

}  // namespace

LineReader::LineReader(ByteSource& source, std::string_view action,
                       std::string_view path)
    : source_(source), action_(action), path_(path), block_(kBlockSize, '\0') {}

bool LineReader::Next(std::string_view& line, bool& cut, Status& status) {
  for (;;) {
    const std::string_view rest(block_.data() + at_, size_ - at_);
    const std::size_t end = rest.find('\n');
    if (end != std::string_view::npos) {
      cut = false;
      std::string_view piece = rest.substr(0, end);
      at_ += end + 1;
      if (!carry_.empty()) {
        carry_.append(piece);
        held_.swap(carry_);
        carry_.clear();
        piece = held_;
      }
      line = StripCarriageReturn(piece);
      ++number_;
      return true;
    }
    carry_.append(rest);
    at_ = size_ = 0;
    if (ended_) {
      if (carry_.empty()) return false;
      held_.swap(carry_);
      carry_.clear();
      cut = true;
      line = StripCarriageReturn(held_);
      ++number_;
      return true;
    }
    const ReadResult read = source_.Read(block_.data(), block_.size());
    if (read.error_number != 0) {
      status = Status::Failure(action_, path_, read.error_number);
      return false;
    }
    if (read.size == 0) ended_ = true;
    size_ = read.size;
  }
}

BlockReader::BlockReader(ByteSource& source, std::string_view action,
                         std::string_view path)
    : source_(source), action_(action), path_(path), block_(kBlockSize, '\0') {}

Status BlockReader::Fill() {
  at_ = size_ = 0;
  const ReadResult read = source_.Read(block_.data(), block_.size());
  if (read.error_number != 0) {
    return Status::Failure(action_, path_, read.error_number);
  }
  size_ = read.size;
  return Status();
}

Status BlockReader::Peek(std::size_t least, std::string_view& bytes) {
  least = std::min(least, block_.size());
  if (size_ - at_ < least) {
    // The bytes left go to the block's start and more are read after them.
    std::memmove(block_.data(), block_.data() + at_, size_ - at_);
    size_ -= at_;
    at_ = 0;
    while (size_ < least) {
      const ReadResult read =
          source_.Read(block_.data() + size_, block_.size() - size_);
      if (read.error_number != 0) {
        return Status::Failure(action_, path_, read.error_number);
      }
      if (read.size == 0) break;
      size_ += read.size;
    }
  }
  bytes = std::string_view(block_.data() + at_, size_ - at_);
  return Status();
}

}  // namespace textreel::recording
