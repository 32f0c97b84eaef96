// File-backed forms of ByteSource and ByteSink, over a replaceable table of
// system calls.
//
// FileByteSource reads a frame file, and spools one that cannot be read
// twice (standard input, a pipe, a device). AtomicFileSink writes a page all
// or nothing: into a temporary file beside the target, flushed to disk, then
// renamed over it. Both make their system calls through SystemCalls, which
// tests replace to make any single call fail. Which signals end the process
// and what it shows are the program's; RemoveTemporaryPagesOnSignals is
// there for it to call.

#ifndef TEXTREEL_CONVERTER_FILE_IO_H_
#define TEXTREEL_CONVERTER_FILE_IO_H_

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <ctime>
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
  virtual ssize_t ReadAt(int fd, void* buffer, std::size_t count, off_t offset);
  virtual ssize_t Write(int fd, const void* buffer, std::size_t count);
  virtual off_t Seek(int fd, off_t offset, int whence);
  virtual int FileStatus(int fd, struct stat* status);
  virtual int PathStatus(const char* path, struct stat* status);
  virtual int LinkStatus(const char* path, struct stat* status);
  virtual ssize_t ReadLink(const char* path, char* buffer, std::size_t size);
  virtual int MakeTemporary(char* path_template);
  // An unnamed file in memory (memfd_create), open for reading and writing.
  virtual int MakeAnonymousFile(const char* name);
  virtual int ChangeMode(int fd, mode_t mode);
  virtual int ChangeOwner(int fd, uid_t owner, gid_t group);
  virtual int Sync(int fd);
  // Starts writing `count` bytes from `offset` out to the disk and returns
  // without waiting for them (sync_file_range): a head start for Sync.
  virtual int StartWriteback(int fd, off_t offset, off_t count);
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

// The most bytes FileByteSource spools unless told otherwise: 1 GiB.
inline constexpr std::uint64_t kDefaultInputLimit = std::uint64_t{1} << 30;

// What a FileByteSource refused on its own account. The failed Status then
// carries an errno that stands for it, for callers that show only the
// Status: ESTALE for a file that changed, EFBIG for input past the limit.
enum class SourceRefusal { kNone, kChangedWhileRead, kPastInputLimit };

// Reads a frame file. A directory given as the frame file fails at Open.
//
// A regular file is read where it lies, once for each pass. Anything else
// that opens (a pipe, a FIFO, a character or block device), and a
// descriptor given with ReadDescriptor, cannot be read twice or gives no
// size; Open copies it to its end into an unnamed file in memory, which no
// path names and which is gone once closed, and the passes read that copy.
// More bytes than the input limit end the copy with a failure, so that an
// endless input such as /dev/zero ends too.
//
// A regular file may only grow while it is read; anything else means it
// was rewritten, and the passes would mix two versions of it. So Rewind
// fails when the file is now shorter than it was at Open or than the first
// pass read, or as long as at Open with another modification time, and
// CheckUnchanged, after the last pass, fails for the same; a later pass
// fails when it meets the end of the file before the bytes the first pass
// read. A file that grew is taken to have been appended to and
// is read as it stands; the reader keeps to the lines its survey counted.
class FileByteSource : public ByteSource {
 public:
  explicit FileByteSource(SystemCalls& calls = RealSystemCalls())
      : calls_(calls) {}
  ~FileByteSource() override { Close(); }
  FileByteSource(const FileByteSource&) = delete;
  FileByteSource& operator=(const FileByteSource&) = delete;

  // From now on Open spools the open descriptor `fd` (standard input) from
  // where it stands instead of opening the path, which then only names it
  // in messages. The descriptor is left open.
  void ReadDescriptor(int fd) { descriptor_ = fd; }
  void set_input_limit(std::uint64_t bytes) { input_limit_ = bytes; }
  std::uint64_t input_limit() const { return input_limit_; }
  // Why the last failed Open, Read or Rewind failed, when it was not the
  // system's error.
  SourceRefusal refusal() const {
    return another_met_a_change_ ? SourceRefusal::kChangedWhileRead : refusal_;
  }

  Status Open(std::string_view path) override;
  ReadResult Read(char* buffer, std::size_t capacity) override;
  Status Rewind() override;
  Status CheckUnchanged() override;
  void Close() override;
  // A reader of the open file at a position of its own. Like the source,
  // it fails a pass that meets the end of a regular file before the bytes
  // the file held at Open (or a first pass read), as one that changed.
  std::unique_ptr<ByteSource> Another() override;
  // A regular file's size at Open, a copy's whole size.
  std::uint64_t KnownSize() const override {
    return fd_ < 0 ? 0 : static_cast<std::uint64_t>(size_at_open_);
  }

 private:
  Status Fail(SourceRefusal refusal, int error_number);
  // Copies `from` to its end into an unnamed file, which becomes fd_.
  Status Spool(int from);

  SystemCalls& calls_;
  SystemPath path_;
  int fd_ = -1;
  int descriptor_ = -1;
  std::uint64_t input_limit_ = kDefaultInputLimit;
  SourceRefusal refusal_ = SourceRefusal::kNone;
  // Set by a reader from Another that found the file changed, from its own
  // thread.
  std::atomic<bool> another_met_a_change_ = false;
  // For a file read where it lies: its size and modification time at Open,
  // the bytes read in this pass, and in the first pass (-1 during it).
  bool spooled_ = false;
  off_t size_at_open_ = 0;
  timespec modified_at_open_{};
  std::int64_t position_ = 0;
  std::int64_t first_pass_bytes_ = -1;
};

// Writes a page all or nothing.
//
// A regular file (or a path not there yet) is replaced through a temporary
// file in the same folder, synced and renamed over it, so a failure at any
// step leaves the old file untouched and no temporary file behind. The
// temporary file is named "." NAME ".XXXXXX" after the page's NAME; where
// the folder takes no name that long, NAME is cut so that the temporary
// name is no longer than the page's own. A path that is a symbolic link
// replaces the file the link points to and keeps the link. An existing
// file's permission bits (and, where allowed, its owner) pass to the new
// one. Every 4 MiB written, the temporary file's new bytes are sent on
// their way to the disk, so that the sync at the end waits for little more
// than the last of them.
//
// What cannot be replaced is written in place: a device or a FIFO is
// opened and written, and a path that names one of the process's own
// descriptors (/dev/stdout, /dev/stderr, /dev/stdin, /dev/fd/N,
// /proc/self/fd/N, /proc/PID/fd/N with this process's PID, directly or
// through links) is written through that descriptor as it stands, at its
// offset or appending as it was opened, and left open.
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
  // True where Begin would write a temporary file: not for a path that
  // names a descriptor or an existing file that is no regular file.
  bool TakesBack(std::string_view path) override;

  // Does what Begin does for `path` (links followed, a folder refused, the
  // temporary file made, a device opened) before there is anything to
  // write, so that a page that cannot be created fails before the work
  // that makes it. The next Begin at the same path goes on with what this
  // made, and writes no byte more; Abort removes it.
  Status BeginAhead(std::string_view path);

 private:
  Status Fail(std::string_view action, int error_number);
  // Follows symbolic links from path_ to the file they name, into target_,
  // stopping at a path that names a descriptor (into descriptor).
  bool ResolveTarget(int& descriptor, int& error_number);
  // Creates the temporary file beside target_ into fd_ and temporary_.
  bool MakeTemporaryFile(int& error_number);

  SystemCalls& calls_;
  SystemPath path_;       // the path as given, for messages
  SystemPath target_;     // the file that is replaced
  SystemPath temporary_;  // the temporary file, while one exists
  int fd_ = -1;
  bool in_place_ = false;
  bool borrowed_ = false;     // fd_ is the process's, written and left open
  int cleanup_slot_ = -1;     // where temporary_ is listed for the signals
  bool begun_ahead_ = false;  // BeginAhead made it; Begin has not come yet
  // The bytes written to the temporary file, and how many of them have
  // been sent on their way to the disk.
  off_t written_ = 0;
  off_t sent_ = 0;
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

// Whether `first` and `second` name one file once links are followed: the
// same device and inode, so that a symbolic link to a file or a hard link
// of it is that file. False where either cannot be looked up, such as a
// path where no file is yet.
bool SameFile(std::string_view first, std::string_view second,
              SystemCalls& calls = RealSystemCalls());

// Makes the signals by which a user, a terminal, a timer or a CPU time
// limit ends a process (SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM,
// SIGUSR1, SIGUSR2, SIGXCPU, SIGVTALRM and SIGPROF) remove the temporary
// file of every page being written by an AtomicFileSink, then end the
// process as the signal's default action does (so its exit status still
// tells the signal). A signal ignored when this is called, as nohup and
// background jobs leave some, stays ignored. For programs, once, before any
// page is written.
void RemoveTemporaryPagesOnSignals();

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_FILE_IO_H_
