// Memory with an unmapped page on either side, for the tests of helpers that
// must touch no byte outside the range they are given. A range placed
// against either guard page makes a read or write one byte past its end, or
// one byte before its start, fault in every build, not only under a
// sanitizer.

#ifndef TEXTREEL_TESTS_CONVERTER_GUARD_PAGES_H_
#define TEXTREEL_TESTS_CONVERTER_GUARD_PAGES_H_

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace textreel::testing {

// Where a range goes in its page.
enum class Against {
  kEnd,    // its last byte is the page's last; the next byte is unmapped
  kStart,  // its first byte is the page's first; the byte before is unmapped
};

inline const char* AgainstName(Against against) {
  return against == Against::kEnd ? "against the end of a page"
                                  : "against the start of a page";
}

// One readable and writable page between two pages mapped PROT_NONE.
class GuardedPage {
 public:
  GuardedPage()
      : page_size_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
    void* mapped = ::mmap(nullptr, 3 * page_size_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
      std::perror("mmap");
      std::abort();
    }
    mapping_ = static_cast<char*>(mapped);
    if (::mprotect(mapping_, page_size_, PROT_NONE) != 0 ||
        ::mprotect(mapping_ + 2 * page_size_, page_size_, PROT_NONE) != 0) {
      std::perror("mprotect");
      std::abort();
    }
  }
  ~GuardedPage() { ::munmap(mapping_, 3 * page_size_); }
  GuardedPage(const GuardedPage&) = delete;
  GuardedPage& operator=(const GuardedPage&) = delete;

  std::size_t size() const { return page_size_; }

  // Copies `bytes` against the end or the start of the page and returns
  // where the copy begins. Bytes of the page outside the copy keep what
  // they held.
  char* Place(std::string_view bytes, Against against) {
    if (bytes.size() > page_size_) std::abort();
    char* const at =
        against == Against::kEnd ? page() + page_size_ - bytes.size() : page();
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    return at;
  }

 private:
  char* page() const { return mapping_ + page_size_; }

  std::size_t page_size_;
  char* mapping_ = nullptr;
};

}  // namespace textreel::testing

#endif  // TEXTREEL_TESTS_CONVERTER_GUARD_PAGES_H_
