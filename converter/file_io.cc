#include "converter/file_io.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "converter/text/utf8.h"

namespace textreel {

int SystemCalls::Open(const char* path, int flags, mode_t mode) {
  return ::open(path, flags, mode);
}
ssize_t SystemCalls::Read(int fd, void* buffer, std::size_t count) {
  return ::read(fd, buffer, count);
}
ssize_t SystemCalls::Write(int fd, const void* buffer, std::size_t count) {
  return ::write(fd, buffer, count);
}
off_t SystemCalls::Seek(int fd, off_t offset, int whence) {
  return ::lseek(fd, offset, whence);
}
int SystemCalls::FileStatus(int fd, struct stat* status) {
  return ::fstat(fd, status);
}
int SystemCalls::PathStatus(const char* path, struct stat* status) {
  return ::stat(path, status);
}
int SystemCalls::LinkStatus(const char* path, struct stat* status) {
  return ::lstat(path, status);
}
ssize_t SystemCalls::ReadLink(const char* path, char* buffer,
                              std::size_t size) {
  return ::readlink(path, buffer, size);
}
ssize_t SystemCalls::ReadAt(int fd, void* buffer, std::size_t count,
                            off_t offset) {
  return ::pread(fd, buffer, count, offset);
}
int SystemCalls::MakeTemporary(char* path_template) {
  return ::mkstemp(path_template);
}
int SystemCalls::MakeAnonymousFile(const char* name) {
  return ::memfd_create(name, MFD_CLOEXEC);
}
int SystemCalls::ChangeMode(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int SystemCalls::ChangeOwner(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}
int SystemCalls::Sync(int fd) { return ::fsync(fd); }
int SystemCalls::StartWriteback(int fd, off_t offset, off_t count) {
  return ::sync_file_range(fd, offset, count, SYNC_FILE_RANGE_WRITE);
}
int SystemCalls::Close(int fd) { return ::close(fd); }
int SystemCalls::Rename(const char* from, const char* to) {
  return ::rename(from, to);
}
int SystemCalls::Unlink(const char* path) { return ::unlink(path); }

SystemCalls& RealSystemCalls() {
  static SystemCalls calls;
  return calls;
}

namespace {

// Keeps the NUL that the system calls need behind the counted bytes.
void Terminate(SystemPath& path) { path.data()[path.size()] = '\0'; }

// The folder part of `path` including its last slash, or empty.
std::string_view FolderOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view()
                                         : path.substr(0, slash + 1);
}

std::string_view NameOf(std::string_view path) {
  return path.substr(FolderOf(path).size());
}

// The first `length` bytes of `name`, or fewer, so that no UTF-8 character
// is cut in two: some filesystems take only names that are valid UTF-8.
std::string_view CutAtCharacter(std::string_view name, std::size_t length) {
  while (length > 0 &&
         text::IsUtf8Continuation(static_cast<unsigned char>(name[length]))) {
    --length;
  }
  return name.substr(0, length);
}

// The mode a new file gets from open(..., 0666) under the process's umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Writes all of `bytes` to `fd`, again after a short write or an
// interruption; 0, or the errno of the write that failed (ENOSPC for a
// write that took nothing).
int WriteAll(SystemCalls& calls, int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = calls.Write(fd, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno != 0 ? errno : EIO;
    }
    if (count == 0) return ENOSPC;
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return 0;
}

// The descriptor number that `text` spells in decimal digits, or -1.
int DescriptorNumber(std::string_view text) {
  int number = -1;
  const char* end = text.data() + text.size();
  if (text.empty() || text.front() < '0' || text.front() > '9' ||
      std::from_chars(text.data(), end, number).ptr != end) {
    return -1;
  }
  return number;
}

// The process's own descriptor that `path` names, or -1. These paths are
// links the kernel makes to whatever the descriptor has open; followed,
// they would lead to that file and replace it, or to a pipe's name that
// cannot be opened.
int DescriptorNamed(std::string_view path) {
  constexpr std::string_view kStandard[] = {"/dev/stdin", "/dev/stdout",
                                            "/dev/stderr"};
  for (int fd = 0; fd < 3; ++fd) {
    if (path == kStandard[fd]) return fd;
  }
  for (const std::string_view folder :
       {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    if (path.starts_with(folder)) {
      return DescriptorNumber(path.substr(folder.size()));
    }
  }
  // /proc/PID/fd/N for this process's PID.
  constexpr std::string_view kProc = "/proc/";
  constexpr std::string_view kFd = "/fd/";
  if (!path.starts_with(kProc)) return -1;
  const std::string_view rest = path.substr(kProc.size());
  const std::size_t fd_folder = rest.find(kFd);
  if (fd_folder == std::string_view::npos ||
      DescriptorNumber(rest.substr(0, fd_folder)) != ::getpid()) {
    return -1;
  }
  return DescriptorNumber(rest.substr(fd_folder + kFd.size()));
}

// The signals after which RemoveTemporaryPagesOnSignals removes the
// temporary pages.
constexpr int kCleanupSignals[] = {SIGHUP,  SIGINT,    SIGQUIT, SIGPIPE,
                                   SIGALRM, SIGTERM,   SIGUSR1, SIGUSR2,
                                   SIGXCPU, SIGVTALRM, SIGPROF};

// The temporary pages on disk now, each the NUL-terminated path that the
// AtomicFileSink writing it holds, for the signal handler to remove. A
// lock-free atomic may be read in a signal handler.
constexpr int kCleanupSlots = 8;
std::atomic<const char*> temporary_pages[kCleanupSlots];
static_assert(std::atomic<const char*>::is_always_lock_free);

// Holds the cleanup signals back while it lives, so that a temporary file is
// never on disk without being listed, nor listed once it has been removed or
// renamed into the page.
class CleanupSignalsHeld {
 public:
  CleanupSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : kCleanupSignals) {
      sigaddset(&held, signal_number);
    }
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~CleanupSignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  CleanupSignalsHeld(const CleanupSignalsHeld&) = delete;
  CleanupSignalsHeld& operator=(const CleanupSignalsHeld&) = delete;

 private:
  sigset_t before_;
};

// Lists `path` for the signal handler; the slot, or -1 when every slot is
// taken, and then that one file stays behind after a signal.
int ListTemporaryPage(const char* path) {
  for (int slot = 0; slot < kCleanupSlots; ++slot) {
    const char* empty = nullptr;
    if (temporary_pages[slot].compare_exchange_strong(empty, path)) {
      return slot;
    }
  }
  return -1;
}

void UnlistTemporaryPage(int& slot) {
  if (slot >= 0) temporary_pages[slot].store(nullptr);
  slot = -1;
}

void RemoveTemporaryPagesAndEnd(int signal_number) {
  for (std::atomic<const char*>& page : temporary_pages) {
    const char* path = page.load();
    if (path != nullptr) ::unlink(path);
  }
  // The signal is held while its handler runs: with the default action
  // back, it ends the process as soon as the handler returns.
  ::signal(signal_number, SIG_DFL);
  ::raise(signal_number);
}

}  // namespace

bool MakeSystemPath(std::string_view path, SystemPath& out, int& error_number) {
  if (path.find('\0') != std::string_view::npos) {
    error_number = ENOENT;
    return false;
  }
  if (path.size() >= PATH_MAX) {
    error_number = ENAMETOOLONG;
    return false;
  }
  out.Assign(path);
  Terminate(out);
  return true;
}

// ---------------------------------------------------------------------------

Status FileByteSource::Fail(SourceRefusal refusal, int error_number) {
  Close();
  refusal_ = refusal;
  return Status::Failure("cannot read frame file", path_.view(), error_number);
}

Status FileByteSource::Open(std::string_view path) {
  Close();
  refusal_ = SourceRefusal::kNone;
  another_met_a_change_ = false;
  size_at_open_ = 0;
  position_ = 0;
  first_pass_bytes_ = -1;
  int error_number = 0;
  if (!MakeSystemPath(path, path_, error_number)) {
    return Status::Failure("cannot open frame file", path, error_number);
  }
  if (descriptor_ >= 0) return Spool(descriptor_);

  int fd;
  do {
    fd = calls_.Open(path_.data(), O_RDONLY | O_CLOEXEC, 0);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    return Status::Failure("cannot open frame file", path, errno);
  }
  // A folder opens like a file but reads as nothing useful; say so now.
  struct stat status {};
  if (calls_.FileStatus(fd, &status) != 0) {
    const int reason = errno;
    calls_.Close(fd);
    return Fail(SourceRefusal::kNone, reason);
  }
  if (S_ISDIR(status.st_mode)) {
    calls_.Close(fd);
    return Fail(SourceRefusal::kNone, EISDIR);
  }
  if (!S_ISREG(status.st_mode)) {
    const Status spooled = Spool(fd);
    calls_.Close(fd);
    return spooled;
  }
  fd_ = fd;
  size_at_open_ = status.st_size;
  modified_at_open_ = status.st_mtim;
  return Status();
}

Status FileByteSource::Spool(int from) {
  const int spool = calls_.MakeAnonymousFile("textreel frame file");
  if (spool < 0) return Fail(SourceRefusal::kNone, errno);
  fd_ = spool;
  spooled_ = true;
  char buffer[64 * 1024];
  std::uint64_t total = 0;
  for (;;) {
    // One byte past the limit is enough to tell that the input passes it.
    const std::uint64_t room = input_limit_ - total;
    const std::size_t wanted = room < sizeof buffer
                                   ? static_cast<std::size_t>(room) + 1
                                   : sizeof buffer;
    const ssize_t count = calls_.Read(from, buffer, wanted);
    if (count < 0) {
      if (errno == EINTR) continue;
      return Fail(SourceRefusal::kNone, errno);
    }
    if (count == 0) break;
    total += static_cast<std::uint64_t>(count);
    if (total > input_limit_) {
      return Fail(SourceRefusal::kPastInputLimit, EFBIG);
    }
    const int error_number =
        WriteAll(calls_, spool, {buffer, static_cast<std::size_t>(count)});
    if (error_number != 0) return Fail(SourceRefusal::kNone, error_number);
  }
  if (calls_.Seek(spool, 0, SEEK_SET) != 0) {
    return Fail(SourceRefusal::kNone, errno);
  }
  size_at_open_ = static_cast<off_t>(total);
  return Status();
}

ReadResult FileByteSource::Read(char* buffer, std::size_t capacity) {
  if (fd_ < 0) return {0, EBADF};
  for (;;) {
    const ssize_t count = calls_.Read(fd_, buffer, capacity);
    if (count > 0) {
      position_ += count;
      return {static_cast<std::size_t>(count), 0};
    }
    if (count == 0) {
      // A later pass that finds the end before the first pass did: the
      // file shrank under it.
      if (!spooled_ && first_pass_bytes_ >= 0 &&
          position_ < first_pass_bytes_) {
        refusal_ = SourceRefusal::kChangedWhileRead;
        return {0, ESTALE};
      }
      return {0, 0};
    }
    if (errno != EINTR) return {0, errno != 0 ? errno : EIO};
  }
}

Status FileByteSource::Rewind() {
  if (fd_ < 0) {
    return Status::Failure("cannot read frame file", path_.view(), EBADF);
  }
  if (calls_.Seek(fd_, 0, SEEK_SET) != 0) {
    return Status::Failure("cannot read frame file", path_.view(), errno);
  }
  if (first_pass_bytes_ < 0) first_pass_bytes_ = position_;
  position_ = 0;
  return CheckUnchanged();
}

Status FileByteSource::CheckUnchanged() {
  if (fd_ < 0) {
    return Status::Failure("cannot read frame file", path_.view(), EBADF);
  }
  if (spooled_) return Status();
  // Before the first Rewind, the pass so far is the first pass.
  const std::int64_t first_pass =
      first_pass_bytes_ >= 0 ? first_pass_bytes_ : position_;
  struct stat status {};
  if (calls_.FileStatus(fd_, &status) != 0) {
    return Status::Failure("cannot read frame file", path_.view(), errno);
  }
  const bool shrunk =
      status.st_size < size_at_open_ || status.st_size < first_pass;
  const bool rewritten = status.st_size == size_at_open_ &&
                         (status.st_mtim.tv_sec != modified_at_open_.tv_sec ||
                          status.st_mtim.tv_nsec != modified_at_open_.tv_nsec);
  if (shrunk || rewritten) {
    refusal_ = SourceRefusal::kChangedWhileRead;
    return Status::Failure("cannot read frame file", path_.view(), ESTALE);
  }
  return Status();
}

namespace {

// A FileByteSource's open file read at a position of its own (pread), which
// leaves the source's own position alone.
class FileReaderAt final : public ByteSource {
 public:
  // `expected`: the bytes a pass must find before the end, or -1;
  // `changed` is set when a pass finds fewer.
  FileReaderAt(SystemCalls& calls, int fd, std::int64_t expected,
               std::atomic<bool>& changed)
      : calls_(calls), fd_(fd), expected_(expected), changed_(changed) {}

  Status Open(std::string_view) override {
    position_ = 0;
    return Status();
  }
  ReadResult Read(char* buffer, std::size_t capacity) override {
    for (;;) {
      const ssize_t count = calls_.ReadAt(fd_, buffer, capacity, position_);
      if (count > 0) {
        position_ += count;
        return {static_cast<std::size_t>(count), 0};
      }
      if (count == 0) {
        // As for the source itself: the file shrank under the pass.
        if (position_ < expected_) {
          changed_ = true;
          return {0, ESTALE};
        }
        return {0, 0};
      }
      if (errno != EINTR) return {0, errno != 0 ? errno : EIO};
    }
  }
  Status Rewind() override {
    position_ = 0;
    return Status();
  }
  Status Seek(std::uint64_t offset) override {
    position_ = static_cast<off_t>(offset);
    return Status();
  }
  void Close() override {}

 private:
  SystemCalls& calls_;
  int fd_;
  std::int64_t expected_;
  std::atomic<bool>& changed_;
  off_t position_ = 0;
};

}  // namespace

std::unique_ptr<ByteSource> FileByteSource::Another() {
  if (fd_ < 0) return nullptr;
  // A regular file must hold at least what it held at Open; the first
  // pass may have been read by such readers too.
  return std::make_unique<FileReaderAt>(
      calls_, fd_,
      spooled_ ? -1 : std::max<std::int64_t>(first_pass_bytes_, size_at_open_),
      another_met_a_change_);
}

void FileByteSource::Close() {
  if (fd_ >= 0) calls_.Close(fd_);
  fd_ = -1;
  spooled_ = false;
}

// ---------------------------------------------------------------------------

Status AtomicFileSink::Fail(std::string_view action, int error_number) {
  Abort();
  return Status::Failure(action, path_.view(), error_number);
}

bool AtomicFileSink::ResolveTarget(int& descriptor, int& error_number) {
  target_ = path_;
  Terminate(target_);
  // The same bound on links in a row as the kernel's.
  for (int hops = 0; hops < 40; ++hops) {
    descriptor = DescriptorNamed(target_.view());
    if (descriptor >= 0) return true;
    struct stat status {};
    if (calls_.LinkStatus(target_.data(), &status) != 0 ||
        !S_ISLNK(status.st_mode)) {
      return true;  // a file, a folder, or nothing yet: the target itself
    }
    char link[PATH_MAX];
    const ssize_t length = calls_.ReadLink(target_.data(), link, sizeof link);
    if (length < 0) {
      error_number = errno;
      return false;
    }
    const std::string_view link_text(link, static_cast<std::size_t>(length));
    SystemPath next;
    if (link_text.empty() || link_text.front() != '/') {
      next.Assign(FolderOf(target_.view()));
    }
    if (next.size() + link_text.size() >= PATH_MAX) {
      error_number = ENAMETOOLONG;
      return false;
    }
    next.Append(link_text);
    target_ = next;
    Terminate(target_);
  }
  error_number = ELOOP;
  return false;
}

bool AtomicFileSink::MakeTemporaryFile(int& error_number) {
  const std::string_view folder = FolderOf(target_.view());
  const std::string_view name = NameOf(target_.view());
  constexpr std::string_view kSuffix = ".XXXXXX";
  // What the temporary name adds to the page's: the dot and the suffix.
  constexpr std::size_t kAdded = 1 + kSuffix.size();
  std::string_view part = name;
  for (;;) {
    if (folder.size() + kAdded + part.size() < PATH_MAX) {
      temporary_.Assign(folder);
      temporary_.Append('.');
      temporary_.Append(part);
      temporary_.Append(kSuffix);
      Terminate(temporary_);
      const CleanupSignalsHeld held;
      fd_ = calls_.MakeTemporary(temporary_.data());
      if (fd_ >= 0) {
        cleanup_slot_ = ListTemporaryPage(temporary_.data());
        return true;
      }
      error_number = errno;
      temporary_.Clear();
    } else {
      error_number = ENAMETOOLONG;
    }
    // Once more, with NAME cut so that the temporary name is no longer
    // than the page's, which the folder takes.
    if (error_number != ENAMETOOLONG || part.size() < name.size() ||
        name.size() <= kAdded) {
      return false;
    }
    part = CutAtCharacter(name, name.size() - kAdded);
  }
}

Status AtomicFileSink::BeginAhead(std::string_view path) {
  Status status = Begin(path);
  begun_ahead_ = status.ok();
  return status;
}

Status AtomicFileSink::Begin(std::string_view path) {
  if (begun_ahead_ && path == path_.view()) {
    begun_ahead_ = false;
    return Status();
  }
  Abort();
  written_ = sent_ = 0;
  int error_number = 0;
  int descriptor = -1;
  if (!MakeSystemPath(path, path_, error_number) ||
      !ResolveTarget(descriptor, error_number)) {
    path_.Assign(path.substr(0, PATH_MAX - 1));
    Terminate(path_);
    return Fail("cannot create page", error_number);
  }
  if (descriptor >= 0) {
    struct stat status {};
    if (calls_.FileStatus(descriptor, &status) != 0) {
      return Fail("cannot create page", errno);
    }
    fd_ = descriptor;
    in_place_ = true;
    borrowed_ = true;
    return Status();
  }

  struct stat existing {};
  const bool exists = calls_.PathStatus(target_.data(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    return Fail("cannot create page", EISDIR);
  }
  if (exists && !S_ISREG(existing.st_mode)) {
    in_place_ = true;
    fd_ = calls_.Open(target_.data(), O_WRONLY | O_TRUNC | O_CLOEXEC, 0);
    if (fd_ < 0) return Fail("cannot create page", errno);
    return Status();
  }

  if (!MakeTemporaryFile(error_number)) {
    return Fail("cannot create page", error_number);
  }
  const mode_t mode = exists ? (existing.st_mode & 07777) : NewFileMode();
  if (calls_.ChangeMode(fd_, mode) != 0) {
    return Fail("cannot create page", errno);
  }
  if (exists) {
    // Keeping the owner needs privileges the user may not have; a page
    // owned by its writer is still the page, so a refusal is not a failure.
    (void)calls_.ChangeOwner(fd_, existing.st_uid, existing.st_gid);
  }
  return Status();
}

Status AtomicFileSink::Write(std::string_view bytes) {
  if (fd_ < 0) return Fail("cannot write page", EBADF);
  const int error_number = WriteAll(calls_, fd_, bytes);
  if (error_number != 0) return Fail("cannot write page", error_number);
  written_ += static_cast<off_t>(bytes.size());
  // What has been written goes on its way to the disk every few
  // megabytes, so that the sync in Commit waits for little more than the
  // last of it. Only a head start: where it fails, Commit syncs it all.
  constexpr off_t kSendEvery = off_t{4} << 20;
  if (!in_place_ && written_ - sent_ >= kSendEvery) {
    (void)calls_.StartWriteback(fd_, sent_, written_ - sent_);
    sent_ = written_;
  }
  return Status();
}

bool AtomicFileSink::TakesBack(std::string_view path) {
  if (fd_ >= 0) return begun_ahead_ && path == path_.view() && !in_place_;
  int error_number = 0;
  int descriptor = -1;
  // A path Begin cannot resolve fails there, before any byte is written.
  if (!MakeSystemPath(path, path_, error_number) ||
      !ResolveTarget(descriptor, error_number)) {
    return true;
  }
  if (descriptor >= 0) return false;
  struct stat existing {};
  return calls_.PathStatus(target_.data(), &existing) != 0 ||
         S_ISREG(existing.st_mode) || S_ISDIR(existing.st_mode);
}

Status AtomicFileSink::Commit() {
  if (fd_ < 0) return Fail("cannot write page", EBADF);
  if (borrowed_) {
    fd_ = -1;
    in_place_ = borrowed_ = false;
    return Status();
  }
  if (!in_place_ && calls_.Sync(fd_) != 0) {
    return Fail("cannot write page", errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (calls_.Close(fd) != 0) return Fail("cannot write page", errno);
  if (!in_place_) {
    const CleanupSignalsHeld held;
    if (calls_.Rename(temporary_.data(), target_.data()) != 0) {
      const int reason = errno;
      return Fail("cannot replace page", reason);
    }
    UnlistTemporaryPage(cleanup_slot_);
    temporary_.Clear();
  }
  in_place_ = false;
  return Status();
}

void AtomicFileSink::Abort() {
  if (fd_ >= 0 && !borrowed_) calls_.Close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) {
    const CleanupSignalsHeld held;
    calls_.Unlink(temporary_.data());
    UnlistTemporaryPage(cleanup_slot_);
  }
  temporary_.Clear();
  in_place_ = borrowed_ = begun_ahead_ = false;
}

// ---------------------------------------------------------------------------

Status DescriptorSink::Begin(std::string_view path) {
  name_.Assign(path);
  return Status();
}

Status DescriptorSink::Write(std::string_view bytes) {
  const int error_number = WriteAll(calls_, fd_, bytes);
  if (error_number != 0) {
    return Status::Failure("cannot write page", name_.view(), error_number);
  }
  return Status();
}

Status DescriptorSink::Commit() { return Status(); }

// ---------------------------------------------------------------------------

bool SameFile(std::string_view first, std::string_view second,
              SystemCalls& calls) {
  SystemPath first_path;
  SystemPath second_path;
  int error_number = 0;
  struct stat first_status {};
  struct stat second_status {};
  return MakeSystemPath(first, first_path, error_number) &&
         MakeSystemPath(second, second_path, error_number) &&
         calls.PathStatus(first_path.data(), &first_status) == 0 &&
         calls.PathStatus(second_path.data(), &second_status) == 0 &&
         first_status.st_dev == second_status.st_dev &&
         first_status.st_ino == second_status.st_ino;
}

// ---------------------------------------------------------------------------

void RemoveTemporaryPagesOnSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryPagesAndEnd;
  // While one of them is handled the others wait, so that one handler
  // removes the files and ends the process.
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kCleanupSignals) {
    sigaddset(&action.sa_mask, signal_number);
  }
  for (const int signal_number : kCleanupSignals) {
    struct sigaction before {};
    if (::sigaction(signal_number, nullptr, &before) == 0 &&
        before.sa_handler == SIG_IGN) {
      continue;
    }
    ::sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace textreel
