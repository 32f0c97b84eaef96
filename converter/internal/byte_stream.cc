#include "converter/internal/byte_stream.h"

#include <sys/mman.h>

#include <new>

namespace textreel::internal {

namespace {

// Large pages where the system gives them on request: storage of many
// megabytes is then touched in a few faults instead of one for every 4 KiB
// page. Only a wish; without them the bytes are the same.
void AskForLargePages(void* bytes, std::size_t size) {
  (void)::madvise(bytes, size, MADV_HUGEPAGE);
}

}  // namespace

void ByteStream::Grow(std::size_t needed) {
  std::size_t capacity = capacity_ == 0 ? 64 : capacity_;
  while (capacity < needed) capacity *= 2;
  if (capacity < kMappedFrom) {
    char* bytes = new char[capacity];
    if (size_ > 0) std::memcpy(bytes, bytes_, size_);
    delete[] bytes_;
    bytes_ = bytes;
  } else if (capacity_ >= kMappedFrom) {
    // The kernel moves the pages, not the bytes.
    void* moved = ::mremap(bytes_, capacity_, capacity, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    bytes_ = static_cast<char*>(moved);
    AskForLargePages(bytes_, capacity);
  } else {
    void* mapped = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    AskForLargePages(mapped, capacity);
    if (size_ > 0) std::memcpy(mapped, bytes_, size_);
    delete[] bytes_;
    bytes_ = static_cast<char*>(mapped);
  }
  capacity_ = capacity;
}

void ByteStream::Free() {
  if (capacity_ >= kMappedFrom) {
    ::munmap(bytes_, capacity_);
  } else {
    delete[] bytes_;
  }
  bytes_ = nullptr;
  size_ = capacity_ = 0;
}

}  // namespace textreel::internal
