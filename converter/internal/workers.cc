#include "converter/internal/workers.h"

#include <sched.h>

#include <algorithm>
#include <system_error>
#include <utility>

namespace textreel::internal {

std::size_t AvailableProcessors() {
  // A set large enough for any machine's processors.
  constexpr int kMostProcessors = 4096;
  cpu_set_t* const set = CPU_ALLOC(kMostProcessors);
  const std::size_t size = CPU_ALLOC_SIZE(kMostProcessors);
  std::size_t count = 0;
  if (set != nullptr && ::sched_getaffinity(0, size, set) == 0) {
    count = static_cast<std::size_t>(CPU_COUNT_S(size, set));
  }
  if (set != nullptr) CPU_FREE(set);
  if (count == 0) count = std::thread::hardware_concurrency();
  return std::max<std::size_t>(count, 1);
}

std::size_t ThreadsForJobs(int jobs) {
  return std::clamp<std::size_t>(static_cast<std::size_t>(std::max(jobs, 1)), 1,
                                 AvailableProcessors());
}

void Workers::Start(std::size_t threads) {
  threads = std::min(threads, size_);
  if (threads <= started_) return;
  if (threads_.empty()) {
    threads_.resize(size_);
    running_.assign(size_, 0);
  }
  const std::size_t from = started_;
  {
    const std::lock_guard lock(mutex_);
    started_ = threads;
  }
  if (from == 1) {
    // The first threads, in a tree from thread 1.
    tree_ = threads;
    try {
      threads_[1] = std::thread([this] { Work(1); });
    } catch (const std::system_error&) {
      GiveUp(1);
    }
    return;
  }
  for (std::size_t k = from; k < threads; ++k) {
    try {
      threads_[k] = std::thread([this, k] { Work(k); });
    } catch (const std::system_error&) {
      GiveUp(k);
    }
  }
}

Workers::~Workers() {
  if (threads_.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  to_work_.notify_all();
  // Thread 1 joins the tree; the calling thread joins those it started.
  if (threads_[1].joinable()) threads_[1].join();
  for (std::size_t k = tree_; k < started_; ++k) {
    if (threads_[k].joinable()) threads_[k].join();
  }
}

void Workers::GiveUp(std::size_t k) {
  // Thread k and, in the tree, its children 2k and 2k + 1, theirs, and so
  // on.
  std::size_t given_up = 1;
  if (k < tree_) {
    given_up = 0;
    for (std::size_t low = k, high = k; low < tree_;
         low *= 2, high = 2 * high + 1) {
      given_up += std::min(high, tree_ - 1) - low + 1;
    }
  }
  const std::lock_guard lock(mutex_);
  settled_ += given_up;
  to_caller_.notify_all();
}

void Workers::Work(std::size_t k) {
  const std::size_t children[] = {2 * k, 2 * k + 1};
  for (const std::size_t child : children) {
    if (k >= tree_ || child >= tree_) break;
    try {
      threads_[child] = std::thread([this, child] { Work(child); });
    } catch (const std::system_error&) {
      GiveUp(child);
    }
  }
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  running_[k] = 1;
  ++settled_;
  to_caller_.notify_all();
  for (;;) {
    to_work_.wait(lock, [&] { return stop_ || round_ != seen; });
    if (stop_) break;
    seen = round_;
    if (k >= count_) continue;
    const Call call = call_;
    void* const context = context_;
    lock.unlock();
    CallKeepingExceptions(call, context, k);
    lock.lock();
    ++finished_;
    to_caller_.notify_all();
  }
  lock.unlock();
  for (const std::size_t child : children) {
    if (k < tree_ && child < tree_ && threads_[child].joinable()) {
      threads_[child].join();
    }
  }
}

void Workers::CallKeepingExceptions(Call call, void* context, std::size_t k) {
  try {
    call(context, k);
  } catch (...) {
    const std::lock_guard lock(mutex_);
    if (!thrown_) thrown_ = std::current_exception();
  }
}

void Workers::RunErased(std::size_t count, Call call, void* context) {
  if (size_ == 1 || count <= 1) {
    for (std::size_t k = 0; k < count; ++k) call(context, k);
    return;
  }
  Start(count);
  std::unique_lock lock(mutex_);
  ++round_;
  count_ = count;
  call_ = call;
  context_ = context;
  finished_ = 0;
  lock.unlock();
  to_work_.notify_all();

  CallKeepingExceptions(call, context, 0);
  // Once every thread asked for has started or failed to, the tasks of
  // those that did not, and those past the threads, are the calling
  // thread's.
  lock.lock();
  to_caller_.wait(lock, [&] { return settled_ == started_ - 1; });
  std::size_t on_threads = 0;
  for (std::size_t k = 1; k < std::min(count, started_); ++k) {
    if (running_[k]) ++on_threads;
  }
  lock.unlock();
  for (std::size_t k = 1; k < count; ++k) {
    if (k >= started_ || !running_[k]) CallKeepingExceptions(call, context, k);
  }
  lock.lock();
  to_caller_.wait(lock, [&] { return finished_ == on_threads; });
  if (std::exception_ptr thrown = std::exchange(thrown_, nullptr)) {
    lock.unlock();
    std::rethrow_exception(thrown);
  }
}

}  // namespace textreel::internal
