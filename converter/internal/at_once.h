// Runs a few tasks at once, one a thread.

#ifndef TEXTREEL_CONVERTER_INTERNAL_AT_ONCE_H_
#define TEXTREEL_CONVERTER_INTERNAL_AT_ONCE_H_

#include <cstddef>
#include <system_error>
#include <thread>
#include <vector>

namespace textreel::internal {

// Calls task(0) to task(count - 1), task 0 on the calling thread and each
// other on a thread of its own, and returns when all have returned. A task
// whose thread the system will not start runs on the calling thread after
// task 0, so that a run short of threads is slower, not lost.
// A single task just runs, allocating nothing.
template <typename Task>
void RunAtOnce(std::size_t count, Task&& task) {
  if (count <= 1) {
    if (count == 1) task(0);
    return;
  }
  std::vector<std::thread> threads;
  std::vector<std::size_t> here;
  threads.reserve(count);
  for (std::size_t k = 1; k < count; ++k) {
    try {
      threads.emplace_back([&task, k] { task(k); });
    } catch (const std::system_error&) {
      here.push_back(k);
    }
  }
  task(0);
  for (const std::size_t k : here) task(k);
  for (std::thread& thread : threads) thread.join();
}

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_AT_ONCE_H_
