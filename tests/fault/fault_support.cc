/*
 * Passes each system call on to the real one unless it is the call chosen to fail, which returns
 * -1 with errno set and never reaches the system. The overrides that can fail ask Fails first, and
 * it fires at most once per object. Read and Seek share the pass position: a seek that isn't
 * failed starts a new pass and restarts the read count. Successful opens and closes keep a balance
 * of descriptors.
 */
#include "tests/fault/fault_support.h"

#include <cerrno>

namespace textreel::testing {

bool FaultyCalls::Fails(Call call) {
  const int count = ++counts_[static_cast<int>(call)];
  if (fired_ || call != fault_.call) return false;
  if (call == Call::kRead) {
    // Read has already counted this read, so with pass 2 and occurrence 2 this matches when seeks_
    // is 1 and reads_in_pass_ is 2.
    if (seeks_ + 1 != fault_.pass || reads_in_pass_ != fault_.occurrence) {
      return false;
    }
  } else if (count != fault_.occurrence) {
    return false;
  }
  fired_ = true;
  errno = fault_.error_number;
  return true;
}

int FaultyCalls::Open(const char* path, int flags, mode_t mode) {
  if (Fails(Call::kOpen)) return -1;
  const int fd = SystemCalls::Open(path, flags, mode);
  if (fd >= 0) ++open_descriptors_;
  return fd;
}

ssize_t FaultyCalls::Read(int fd, void* buffer, std::size_t count) {
  // Counted before Fails can set fired_, so the failing read itself is left out.
  if (fired_) ++reads_after_fault_;
  ++reads_in_pass_;
  if (before_read_ && seeks_ + 1 == before_read_pass_ &&
      reads_in_pass_ == before_read_occurrence_) {
    // Moved out and cleared before the call, so the action can't run a second time.
    std::function<void()> action = std::move(before_read_);
    before_read_ = nullptr;
    action();
  }
  if (Fails(Call::kRead)) return -1;
  return SystemCalls::Read(fd, buffer, count);
}

ssize_t FaultyCalls::ReadAt(int fd, void* buffer, std::size_t count,
                            off_t offset) {
  // Other threads block here until the action has returned. No plain counter is touched, so
  // parallel reads don't race on them.
  std::call_once(first_read_at_, [this] {
    if (before_first_read_at_) before_first_read_at_();
  });
  return SystemCalls::ReadAt(fd, buffer, count, offset);
}

ssize_t FaultyCalls::Write(int fd, const void* buffer, std::size_t count) {
  if (Fails(Call::kWrite)) return -1;
  // 10 bytes become 5, but a single byte stays whole, since half of it would be 0 and the write
  // would make no progress.
  if (fault_.half_writes && count > 1) count /= 2;
  return SystemCalls::Write(fd, buffer, count);
}

off_t FaultyCalls::Seek(int fd, off_t offset, int whence) {
  if (seeks_ == 0 && before_first_seek_) before_first_seek_();
  if (Fails(Call::kSeek)) return -1;
  ++seeks_;
  reads_in_pass_ = 0;
  return SystemCalls::Seek(fd, offset, whence);
}

int FaultyCalls::FileStatus(int fd, struct stat* status) {
  if (Fails(Call::kFileStatus)) return -1;
  return SystemCalls::FileStatus(fd, status);
}

int FaultyCalls::MakeTemporary(char* path_template) {
  if (Fails(Call::kMakeTemporary)) return -1;
  const int fd = SystemCalls::MakeTemporary(path_template);
  if (fd >= 0) ++open_descriptors_;
  return fd;
}

int FaultyCalls::MakeAnonymousFile(const char* name) {
  if (Fails(Call::kMakeAnonymousFile)) return -1;
  const int fd = SystemCalls::MakeAnonymousFile(name);
  if (fd >= 0) ++open_descriptors_;
  return fd;
}

int FaultyCalls::ChangeMode(int fd, mode_t mode) {
  if (Fails(Call::kChangeMode)) return -1;
  return SystemCalls::ChangeMode(fd, mode);
}

int FaultyCalls::Sync(int fd) {
  if (Fails(Call::kSync)) return -1;
  return SystemCalls::Sync(fd);
}

int FaultyCalls::StartWriteback(int fd, off_t offset, off_t count) {
  if (Fails(Call::kStartWriteback)) return -1;
  return SystemCalls::StartWriteback(fd, offset, count);
}

int FaultyCalls::Close(int fd) {
  // A failed close still releases the descriptor, as close(2) does on Linux.
  const bool fails = Fails(Call::kClose);
  const int result = SystemCalls::Close(fd);
  if (result == 0) --open_descriptors_;
  if (fails) {
    // Set again because the real close may have overwritten the errno from Fails.
    errno = fault_.error_number;
    return -1;
  }
  return result;
}

int FaultyCalls::Rename(const char* from, const char* to) {
  if (Fails(Call::kRename)) return -1;
  return SystemCalls::Rename(from, to);
}

mode_t FileMode(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 0;
  // Drops the file type bits and keeps set-user-ID, set-group-ID and sticky beside the rwx bits.
  return status.st_mode & 07777;
}

}  // namespace textreel::testing
