/*
 * Reads a source through a block of 64 KiB and cuts it into lines. Next looks at the unread bytes
 * with Peek, finds the line end and moves on with Skip. A line that lies whole in the block is
 * handed out as a view into it, and only one that crosses blocks is copied to `held_`.
 */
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

bool LineReader::Next(std::string_view& line, bool& cut, Status& status) {
  held_.clear();
  for (;;) {
    std::string_view bytes;
    status = blocks_.Peek(1, bytes);
    if (!status.ok()) return false;
    if (bytes.empty()) {
      // The end of the file: a last line without its line end, if any.
      if (held_.empty()) return false;
      cut = true;
      line = StripCarriageReturn(held_);
      ++number_;
      return true;
    }
    const std::size_t end = bytes.find('\n');
    if (end != std::string_view::npos) {
      cut = false;
      // Skip only moves the position, so `bytes` can still be used after it.
      blocks_.Skip(end + 1);
      line = bytes.substr(0, end);
      if (!held_.empty()) {
        held_.append(line);
        line = held_;
      }
      // Done after joining, so a CR that ends one block is removed though its LF begins the next.
      line = StripCarriageReturn(line);
      ++number_;
      return true;
    }
    // Kept now, since the next Peek overwrites the block.
    held_.append(bytes);
    blocks_.Skip(bytes.size());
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
  // Without this cap the loop below would wait for more bytes than the block can hold.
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
