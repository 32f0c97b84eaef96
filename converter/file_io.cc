#include "converter/file_io.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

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
int SystemCalls::MakeTemporary(char* path_template) {
  return ::mkstemp(path_template);
}
int SystemCalls::ChangeMode(int fd, mode_t mode) { return ::fchmod(fd, mode); }
int SystemCalls::ChangeOwner(int fd, uid_t owner, gid_t group) {
  return ::fchown(fd, owner, group);
}
int SystemCalls::Sync(int fd) { return ::fsync(fd); }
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

// The mode a new file gets from open(..., 0666) under the process's umask.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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

Status FileByteSource::Open(std::string_view path) {
  Close();
  int error_number = 0;
  if (!MakeSystemPath(path, path_, error_number)) {
    return Status::Failure("cannot open frame file", path, error_number);
  }
  do {
    fd_ = calls_.Open(path_.data(), O_RDONLY | O_CLOEXEC, 0);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) {
    return Status::Failure("cannot open frame file", path, errno);
  }
  // A folder opens like a file but reads as nothing useful; say so now.
  struct stat status {};
  if (calls_.FileStatus(fd_, &status) != 0) {
    const int reason = errno;
    Close();
    return Status::Failure("cannot read frame file", path, reason);
  }
  if (S_ISDIR(status.st_mode)) {
    Close();
    return Status::Failure("cannot read frame file", path, EISDIR);
  }
  return Status();
}

ReadResult FileByteSource::Read(char* buffer, std::size_t capacity) {
  if (fd_ < 0) return {0, EBADF};
  for (;;) {
    const ssize_t count = calls_.Read(fd_, buffer, capacity);
    if (count >= 0) return {static_cast<std::size_t>(count), 0};
    if (errno != EINTR) return {0, errno != 0 ? errno : EIO};
  }
}

Status FileByteSource::Rewind() {
  if (fd_ < 0 || calls_.Seek(fd_, 0, SEEK_SET) != 0) {
    const int reason = fd_ < 0 ? EBADF : errno;
    return Status::Failure("cannot read frame file", path_.view(), reason);
  }
  return Status();
}

void FileByteSource::Close() {
  if (fd_ >= 0) calls_.Close(fd_);
  fd_ = -1;
}

// ---------------------------------------------------------------------------

Status AtomicFileSink::Fail(std::string_view action, int error_number) {
  Abort();
  return Status::Failure(action, path_.view(), error_number);
}

bool AtomicFileSink::ResolveTarget(int& error_number) {
  target_ = path_;
  Terminate(target_);
  // The same bound on links in a row as the kernel's.
  for (int hops = 0; hops < 40; ++hops) {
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

Status AtomicFileSink::Begin(std::string_view path) {
  Abort();
  int error_number = 0;
  if (!MakeSystemPath(path, path_, error_number) ||
      !ResolveTarget(error_number)) {
    path_.Assign(path.substr(0, PATH_MAX - 1));
    Terminate(path_);
    return Fail("cannot create page", error_number);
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

  const std::string_view folder = FolderOf(target_.view());
  const std::string_view name = NameOf(target_.view());
  constexpr std::string_view kSuffix = ".XXXXXX";
  if (folder.size() + 1 + name.size() + kSuffix.size() >= PATH_MAX) {
    return Fail("cannot create page", ENAMETOOLONG);
  }
  temporary_.Assign(folder);
  temporary_.Append('.');
  temporary_.Append(name);
  temporary_.Append(kSuffix);
  Terminate(temporary_);
  fd_ = calls_.MakeTemporary(temporary_.data());
  if (fd_ < 0) {
    const int reason = errno;
    temporary_.Clear();
    return Fail("cannot create page", reason);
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
  while (!bytes.empty()) {
    const ssize_t count = calls_.Write(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return Fail("cannot write page", errno);
    }
    if (count == 0) return Fail("cannot write page", ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return Status();
}

Status AtomicFileSink::Commit() {
  if (fd_ < 0) return Fail("cannot write page", EBADF);
  if (!in_place_ && calls_.Sync(fd_) != 0) {
    return Fail("cannot write page", errno);
  }
  const int fd = fd_;
  fd_ = -1;
  if (calls_.Close(fd) != 0) return Fail("cannot write page", errno);
  if (!in_place_) {
    if (calls_.Rename(temporary_.data(), target_.data()) != 0) {
      return Fail("cannot replace page", errno);
    }
    temporary_.Clear();
  }
  in_place_ = false;
  return Status();
}

void AtomicFileSink::Abort() {
  if (fd_ >= 0) calls_.Close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) calls_.Unlink(temporary_.data());
  temporary_.Clear();
  in_place_ = false;
}

// ---------------------------------------------------------------------------

Status DescriptorSink::Begin(std::string_view path) {
  name_.Assign(path);
  return Status();
}

Status DescriptorSink::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = calls_.Write(fd_, bytes.data(), bytes.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return Status::Failure("cannot write page", name_.view(), errno);
    }
    if (count == 0) {
      return Status::Failure("cannot write page", name_.view(), ENOSPC);
    }
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
  return Status();
}

Status DescriptorSink::Commit() { return Status(); }

}  // namespace textreel
