// Helpers for the fault tests: a table of system calls that fails one call
// on cue. The temporary folder and the whole-file reads and writes come
// from tests/support/test_files.h.

#ifndef TEXTREEL_TESTS_FAULT_FAULT_SUPPORT_H_
#define TEXTREEL_TESTS_FAULT_FAULT_SUPPORT_H_

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "converter/file_io.h"
#include "tests/support/test_files.h"

namespace textreel::testing {

enum class Call {
  kNone,
  kOpen,
  kRead,
  kWrite,
  kSeek,
  kFileStatus,
  kMakeTemporary,
  kMakeAnonymousFile,
  kChangeMode,
  kSync,
  kStartWriteback,
  kClose,
  kRename,
};

// The real system calls, except that the `occurrence`-th call of kind
// `call` (counted from 1) fails with `error_number` and changes nothing.
// Reads are counted per pass instead: the `occurrence`-th read after
// `pass - 1` seeks fails, so a read can be failed in the survey (pass 1),
// encoding (2) or restore (3) pass; a spooled input is copied in pass 1,
// and the seek that ends the copy starts pass 2. With `half_writes`, every
// write takes only half of what it is given, as a nearly full disk does, so a
// later write fails with part of the page already in the temporary file.
class FaultyCalls : public SystemCalls {
 public:
  struct Fault {
    Call call = Call::kNone;
    int occurrence = 1;
    int error_number = 0;
    int pass = 1;  // for reads
    bool half_writes = false;
  };

  FaultyCalls() = default;
  explicit FaultyCalls(Fault fault) : fault_(fault) {}

  // Disarms the fault; every call is real from now on.
  void Disarm() { fault_.call = Call::kNone; }
  bool fired() const { return fired_; }
  // Reads made after the fault fired: a pass that waits for an end of file
  // that a failing file never gives would keep reading.
  int reads_after_fault() const { return reads_after_fault_; }
  // Descriptors opened (open, mkstemp, memfd_create) and not closed again.
  int open_descriptors() const { return open_descriptors_; }
  // Seeks made: the passes after the first.
  int seeks() const { return seeks_; }

  // Runs once, just before the first seek, to change the file between the
  // survey pass and the encoding pass.
  void BeforeFirstSeek(std::function<void()> action) {
    before_first_seek_ = std::move(action);
  }
  // Runs once, just before the `occurrence`-th read of pass `pass`, to
  // change the file in the middle of a pass.
  void BeforeRead(int pass, int occurrence, std::function<void()> action) {
    before_read_pass_ = pass;
    before_read_occurrence_ = occurrence;
    before_read_ = std::move(action);
  }

  // Runs once, just before the first read at an offset (pread), from
  // whichever thread makes it, before any such read goes on: to change the
  // file while readers of their own read its parts.
  void BeforeFirstReadAt(std::function<void()> action) {
    before_first_read_at_ = std::move(action);
  }

  int Open(const char* path, int flags, mode_t mode) override;
  ssize_t Read(int fd, void* buffer, std::size_t count) override;
  ssize_t ReadAt(int fd, void* buffer, std::size_t count,
                 off_t offset) override;
  ssize_t Write(int fd, const void* buffer, std::size_t count) override;
  off_t Seek(int fd, off_t offset, int whence) override;
  int FileStatus(int fd, struct stat* status) override;
  int MakeTemporary(char* path_template) override;
  int MakeAnonymousFile(const char* name) override;
  int ChangeMode(int fd, mode_t mode) override;
  int Sync(int fd) override;
  int StartWriteback(int fd, off_t offset, off_t count) override;
  int Close(int fd) override;
  int Rename(const char* from, const char* to) override;

 private:
  // Counts a call of `call`; true when this one is to fail (errno is set).
  bool Fails(Call call);

  Fault fault_;
  int counts_[16] = {};  // calls so far, by Call
  int seeks_ = 0;
  int reads_in_pass_ = 0;
  bool fired_ = false;
  int reads_after_fault_ = 0;
  int open_descriptors_ = 0;
  std::function<void()> before_first_seek_;
  int before_read_pass_ = 0;
  int before_read_occurrence_ = 0;
  std::function<void()> before_read_;
  std::function<void()> before_first_read_at_;
  std::once_flag first_read_at_;
};

// The permission bits of the file at `path`, 0 when there is none.
mode_t FileMode(const std::string& path);

}  // namespace textreel::testing

#endif  // TEXTREEL_TESTS_FAULT_FAULT_SUPPORT_H_
