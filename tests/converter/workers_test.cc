#include "converter/internal/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <new>
#include <set>
#include <thread>
#include <vector>

namespace textreel::internal {
namespace {

// Every round calls each task once: task 0 and those past the threads on
// the calling thread, the others each on a thread of its own; rounds
// follow one another on the same threads, a round that asks for more
// threads than the ones before gets them, and workers never given a round
// stop cleanly.
TEST(Workers, RunEachTaskOnceARoundOnAThreadOfItsOwn) {
  for (const std::size_t size : {1u, 2u, 5u, 15u}) {
    { Workers idle(size); }
    Workers workers(size);
    EXPECT_EQ(workers.size(), size);
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, size, size + 3, std::size_t{2}}) {
      SCOPED_TRACE(::testing::Message()
                   << count << " tasks on " << size << " threads");
      std::vector<std::atomic<int>> calls(count);
      std::vector<std::thread::id> ran_on(count);
      std::mutex mutex;
      workers.Run(count, [&](std::size_t k) {
        ++calls[k];
        const std::lock_guard lock(mutex);
        ran_on[k] = std::this_thread::get_id();
      });
      std::set<std::thread::id> threads;
      for (std::size_t k = 0; k < count; ++k) {
        EXPECT_EQ(calls[k], 1) << "task " << k;
        if (k == 0 || k >= size) {
          EXPECT_EQ(ran_on[k], std::this_thread::get_id()) << "task " << k;
        } else {
          EXPECT_NE(ran_on[k], std::this_thread::get_id()) << "task " << k;
          threads.insert(ran_on[k]);
        }
      }
      const std::size_t on_threads = count < size ? count : size;
      EXPECT_EQ(threads.size(), on_threads > 1 ? on_threads - 1 : 0);
    }
  }
}

// A task that throws (memory running out on a thread) ends only itself:
// every other task of the round runs, the first exception reaches the
// caller once all have returned, and the next round runs as usual.
TEST(Workers, ATaskThatThrowsEndsItsRoundOnTheCallingThread) {
  for (const std::size_t size : {1u, 4u}) {
    for (const std::size_t throwing : {std::size_t{0}, std::size_t{2}}) {
      SCOPED_TRACE(::testing::Message()
                   << "task " << throwing << " throws, " << size << " threads");
      Workers workers(size);
      std::vector<std::atomic<int>> calls(6);
      EXPECT_THROW(workers.Run(calls.size(),
                               [&](std::size_t k) {
                                 ++calls[k];
                                 if (k == throwing) throw std::bad_alloc();
                               }),
                   std::bad_alloc);
      // One thread runs the tasks in turn and stops at the exception.
      for (std::size_t k = 0; k < calls.size(); ++k) {
        EXPECT_EQ(calls[k], size == 1 && k > throwing ? 0 : 1) << "task " << k;
      }
      std::atomic<int> after = 0;
      workers.Run(calls.size(), [&](std::size_t) { ++after; });
      EXPECT_EQ(after, static_cast<int>(calls.size()));
    }
  }
}

}  // namespace
}  // namespace textreel::internal
