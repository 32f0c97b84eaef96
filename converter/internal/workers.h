// The threads of one run, started once and given its tasks in turn.
//
// A run on several threads gives them work twice (the survey's parts, then
// the ranges of frames). Starting a thread costs about a tenth of a
// millisecond here, far more while others are busy, so a thread is started
// once, when a round first asks for it, and the first round's threads in a
// tree: the calling thread starts one, and each thread started starts two
// more before it waits for work, so that all of them are up in a few
// starts' time instead of one after the other. A later round that asks for
// more has the calling thread start the others; a run that never has work
// for more than one thread (a small file) starts none.

#ifndef TEXTREEL_CONVERTER_INTERNAL_WORKERS_H_
#define TEXTREEL_CONVERTER_INTERNAL_WORKERS_H_

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace textreel::internal {

// The processors this process may run on, at least 1.
std::size_t AvailableProcessors();

// The threads of a run that may use `jobs`: no more than the processors it
// may run on, past which threads add memory (their stacks, their readers,
// their ranges held) and no speed.
std::size_t ThreadsForJobs(int jobs);

class Workers {
 public:
  // Up to `threads` threads in all, the calling one included; one, or
  // none, never starts a thread or allocates.
  explicit Workers(std::size_t threads) : size_(threads > 1 ? threads : 1) {}
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // The threads tasks may run on at once, the calling one included.
  std::size_t size() const { return size_; }

  // Calls task(0) to task(count - 1), task 0 on the calling thread and
  // task k on thread k, and returns when all have returned. Tasks past the
  // threads, and those of a thread the system would not start, run on the
  // calling thread after task 0, so that a run short of threads is slower,
  // not lost. A task that throws (memory running out) ends only itself:
  // once all have returned, the first exception is thrown on the calling
  // thread.
  template <typename Task>
  void Run(std::size_t count, Task&& task) {
    using Plain = std::remove_reference_t<Task>;
    RunErased(
        count,
        [](void* context, std::size_t k) {
          (*static_cast<Plain*>(context))(k);
        },
        &task);
  }

 private:
  using Call = void (*)(void* context, std::size_t k);

  void RunErased(std::size_t count, Call call, void* context);
  // Calls task k, keeping what it throws for the end of the round.
  void CallKeepingExceptions(Call call, void* context, std::size_t k);
  // Makes threads 1 to `threads` - 1 start, those not started yet.
  void Start(std::size_t threads);
  // The body of thread k: starts its children in the tree, then runs its
  // task of each round until the workers stop.
  void Work(std::size_t k);
  // Notes that thread k and every thread it would have started will not
  // run.
  void GiveUp(std::size_t k);

  const std::size_t size_;
  // Threads 1 to started_ - 1 have been asked to start; those below
  // tree_ were started in the tree, threads_[k] by thread k / 2 (thread 1
  // by the calling thread) and joined by it; the others by the calling
  // thread. Slot 0 stays empty.
  std::size_t started_ = 1;
  std::size_t tree_ = 1;
  std::vector<std::thread> threads_;
  // Whether thread k started; settled once settled_ counts them all.
  std::vector<char> running_;

  std::mutex mutex_;
  std::condition_variable to_work_;
  std::condition_variable to_caller_;
  // Threads started or given up, of the started_ - 1 asked to start.
  std::size_t settled_ = 0;
  std::uint64_t round_ = 0;
  std::size_t count_ = 0;
  Call call_ = nullptr;
  void* context_ = nullptr;
  // Tasks of the round that threads have finished.
  std::size_t finished_ = 0;
  // The first exception a task of the round threw.
  std::exception_ptr thrown_;
  bool stop_ = false;
};

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_INTERNAL_WORKERS_H_
