#include "converter/byte_io.h"

#include <algorithm>
#include <cstring>

namespace textreel {

Status MemoryByteSource::Open(std::string_view) {
  position_ = 0;
  return Status();
}

ReadResult MemoryByteSource::Read(char* buffer, std::size_t capacity) {
  const std::size_t count = std::min(capacity, bytes_.size() - position_);
  if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  return {count, 0};
}

Status MemoryByteSource::Rewind() {
  position_ = 0;
  return Status();
}

void MemoryByteSource::Close() { position_ = 0; }

Status MemoryByteSink::Begin(std::string_view) {
  pending_.clear();
  return Status();
}

Status MemoryByteSink::Write(std::string_view bytes) {
  pending_.append(bytes);
  return Status();
}

Status MemoryByteSink::Commit() {
  page_.swap(pending_);
  pending_.clear();
  return Status();
}

void MemoryByteSink::Abort() { pending_.clear(); }

}  // namespace textreel
