/*
 * Seeks by reading forward, and keeps a source and a sink in memory. The source only moves a
 * position over bytes it does not own. The sink gathers writes apart and replaces the visible page
 * only on commit.
 */
#include "converter/byte_io.h"

#include <algorithm>
#include <cstring>

namespace textreel {

Status ByteSource::Seek(std::uint64_t offset) {
  if (Status status = Rewind(); !status.ok()) return status;
  char buffer[64 * 1024];
  while (offset > 0) {
    const ReadResult read =
        Read(buffer, static_cast<std::size_t>(
                         std::min<std::uint64_t>(offset, sizeof buffer)));
    if (read.error_number != 0) {
      return Status::Failure("cannot read frame file", "", read.error_number);
    }
    // Data that ends before the offset leaves the source at its end and counts as success.
    if (read.size == 0) break;
    offset -= read.size;
  }
  return Status();
}

Status MemoryByteSource::Open(std::string_view) {
  position_ = 0;
  return Status();
}

ReadResult MemoryByteSource::Read(char* buffer, std::size_t capacity) {
  const std::size_t count = std::min(capacity, bytes_.size() - position_);
  // An empty view may hold a null pointer, which memcpy must not be given.
  if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
  position_ += count;
  return {count, 0};
}

Status MemoryByteSource::Rewind() {
  position_ = 0;
  return Status();
}

Status MemoryByteSource::Seek(std::uint64_t offset) {
  position_ =
      static_cast<std::size_t>(std::min<std::uint64_t>(offset, bytes_.size()));
  return Status();
}

void MemoryByteSource::Close() { position_ = 0; }

std::unique_ptr<ByteSource> MemoryByteSource::Another() {
  return std::make_unique<MemoryByteSource>(bytes_);
}

Status MemoryByteSink::Begin(std::string_view) {
  pending_.clear();
  return Status();
}

Status MemoryByteSink::Write(std::string_view bytes) {
  pending_.append(bytes);
  return Status();
}

Status MemoryByteSink::Commit() {
  // The swap avoids a copy, and the clear then drops the previous page.
  page_.swap(pending_);
  pending_.clear();
  return Status();
}

void MemoryByteSink::Abort() { pending_.clear(); }

}  // namespace textreel
