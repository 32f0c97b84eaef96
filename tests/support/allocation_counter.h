// Counts the allocations made through operator new in this program.
//
// allocation_counter.cc replaces the global operator new and delete (every
// form) with versions that count each allocation before handing it to
// malloc, so a benchmark or a test can tell how many allocations a piece of
// work made. The count covers the whole program, one thread at a time.

#ifndef TEXTREEL_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
#define TEXTREEL_TESTS_SUPPORT_ALLOCATION_COUNTER_H_

#include <cstdint>

namespace textreel::testing {

// The number of allocations since the program started.
std::uint64_t AllocationCount();

}  // namespace textreel::testing

#endif  // TEXTREEL_TESTS_SUPPORT_ALLOCATION_COUNTER_H_
