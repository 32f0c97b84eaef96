#include "converter/internal/workers.h"

#include <algorithm>
#include <system_error>

namespace textreel::internal {

void Workers::Start() {
  threads_.resize(size_);
  running_.assign(size_, 0);
  try {
    threads_[1] = std::thread([this] { Work(1); });
  } catch (const std::system_error&) {
    GiveUp(1);
  }
}

Workers::~Workers() {
  if (threads_.empty()) return;
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  to_work_.notify_all();
  if (threads_[1].joinable()) threads_[1].join();
}

void Workers::GiveUp(std::size_t k) {
  // Thread k's tree: k, then 2k and 2k + 1, and so on, below size_.
  std::size_t given_up = 0;
  for (std::size_t low = k, high = k; low < size_;
       low *= 2, high = 2 * high + 1) {
    given_up += std::min(high, size_ - 1) - low + 1;
  }
  const std::lock_guard lock(mutex_);
  settled_ += given_up;
  to_caller_.notify_all();
}

void Workers::Work(std::size_t k) {
  const std::size_t children[] = {2 * k, 2 * k + 1};
  for (const std::size_t child : children) {
    if (child >= size_) break;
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
    call(context, k);
    lock.lock();
    ++finished_;
    to_caller_.notify_all();
  }
  lock.unlock();
  for (const std::size_t child : children) {
    if (child < size_ && threads_[child].joinable()) threads_[child].join();
  }
}

void Workers::RunErased(std::size_t count, Call call, void* context) {
  if (size_ == 1 || count <= 1) {
    for (std::size_t k = 0; k < count; ++k) call(context, k);
    return;
  }
  if (threads_.empty()) Start();
  std::unique_lock lock(mutex_);
  ++round_;
  count_ = count;
  call_ = call;
  context_ = context;
  finished_ = 0;
  lock.unlock();
  to_work_.notify_all();

  call(context, 0);
  // Once every thread has started or failed to, the tasks of those that
  // did not are the calling thread's.
  lock.lock();
  to_caller_.wait(lock, [&] { return settled_ == size_ - 1; });
  std::size_t on_threads = 0;
  for (std::size_t k = 1; k < std::min(count, size_); ++k) {
    if (running_[k]) ++on_threads;
  }
  lock.unlock();
  for (std::size_t k = 1; k < count; ++k) {
    if (k >= size_ || !running_[k]) call(context, k);
  }
  lock.lock();
  to_caller_.wait(lock, [&] { return finished_ == on_threads; });
}

}  // namespace textreel::internal
