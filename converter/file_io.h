// File-backed forms of ByteSource and ByteSink, over a replaceable table of
// system calls.
//
// FileByteSource reads a frame file. AtomicFileSink writes a page all or
// nothing: into a temporary file beside the target, flushed to disk, then
// renamed over it. Both make their system calls through SystemCalls, which
// tests replace to make any single call fail.

#ifndef TEXTREEL_CONVERTER_FILE_IO_H_
#define TEXTREEL_CONVERTER_FILE_IO_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <climits>
#include <cstddef>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/fixed_string.h"
#include "converter/status.h"

namespace textreel {

// The POSIX calls that file I/O makes. Each returns what the system call
// returns and leaves errno set on failure, exactly like the call it wraps.
class SystemCalls {
 public:
  virtual ~SystemCalls() = default;

  virtual int Open(const char* path, int flags, mode_t mode);
  virtual ssize_t Read(int fd, void* buffer, std::size_t count);
  virtual ssize_t Write(int fd, const void* buffer, std::size_t count);
  virtual off_t Seek(int fd, off_t offset, int whence);
  virtual int FileStatus(int fd, struct stat* status);
  virtual int PathStatus(const char* path, struct stat* status);
  virtual int LinkStatus(const char* path, struct stat* status);
  virtual ssize_t ReadLink(const char* path, char* buffer, std::size_t size);
  virtual int MakeTemporary(char* path_template);
  virtual int ChangeMode(int fd, mode_t mode);
  virtual int ChangeOwner(int fd, uid_t owner, gid_t group);
  virtual int Sync(int fd);
  virtual int Close(int fd);
  virtual int Rename(const char* from, const char* to);
  virtual int Unlink(const char* path);
};

// The table that calls the system itself.
SystemCalls& RealSystemCalls();

// A path as the system calls take it: NUL-terminated, at most PATH_MAX bytes.
using SystemPath = FixedString<PATH_MAX + 1>;

// Copies `path` into `out` with a terminating NUL. False when it does not
// fit (or holds a NUL byte), which callers report as ENAMETOOLONG/ENOENT.
bool MakeSystemPath(std::string_view path, SystemPath& out, int& error_number);

// Reads a frame file. A directory given as the frame file fails at Open.
class FileByteSource : public ByteSource {
 public:
  explicit FileByteSource(SystemCalls& calls = RealSystemCalls())
      : calls_(calls) {}
  ~FileByteSource() override { Close(); }
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  Status Open(std::string_view path) override;
  ReadResult Read(char* buffer, std::size_t capacity) override;
  Status Rewind() override;
  void Close() override;

 private:
  SystemCalls& calls_;
  SystemPath path_;
  int fd_ = -1;
};

// Writes a page all or nothing.
//
// A regular file (or a path not there yet) is replaced through a temporary
// file in the same folder, synced and renamed over it, so a failure at any
// step leaves the old file untouched and no temporary file behind. A path
// that is a symbolic link replaces the file the link points to and keeps the
// link. An existing file's permission bits (and, where allowed, its owner)
// pass to the new one. A path naming a device or pipe, such as /dev/stdout,
// cannot be replaced and is written in place.
class AtomicFileSink : public ByteSink {
 public:
  explicit AtomicFileSink(SystemCalls& calls = RealSystemCalls())
      : calls_(calls) {}
  ~AtomicFileSink() override { Abort(); }
  AtomicFileSink(const AtomicFileSink&) = delete;
  AtomicFileSink& operator=(const AtomicFileSink&) = delete;

  Status Begin(std::string_view path) override;
  Status Write(std::string_view bytes) override;
  Status Commit() override;
  void Abort() override;

 private:
  Status Fail(std::string_view action, int error_number);
  // Follows symbolic links from path_ to the file they name, into target_.
  bool ResolveTarget(int& error_number);

  SystemCalls& calls_;
  SystemPath path_;       // the path as given, for messages
  SystemPath target_;     // the file that is replaced
  SystemPath temporary_;  // the temporary file, while one exists
  int fd_ = -1;
  bool in_place_ = false;
};

// Writes the page to an open descriptor (standard output) as it comes.
class DescriptorSink : public ByteSink {
 public:
  explicit DescriptorSink(int fd, SystemCalls& calls = RealSystemCalls())
      : fd_(fd), calls_(calls) {}

  Status Begin(std::string_view path) override;
  Status Write(std::string_view bytes) override;
  Status Commit() override;
  void Abort() override {}

 private:
  int fd_;
  SystemCalls& calls_;
  FixedString<64> name_;
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_FILE_IO_H_
