// The one way out of a fuzz check that failed.

#include "fuzz/check.h"

#include <cstdio>
#include <cstdlib>

namespace textreel::fuzz {

void Fail(const char* what) {
  std::fprintf(stderr, "conversion check failed: %s\n", what);
  std::abort();
}

}  // namespace textreel::fuzz
