// The byte-source and byte-sink interfaces through which the converter does
// all of its I/O, and their in-memory forms.
//
// The frame file is read through a ByteSource and the page is written
// through a ByteSink, so tests and the fuzzer can run a whole conversion
// without files and make any call fail. The file-backed forms live in
// file_io.h.

#ifndef TEXTREEL_CONVERTER_BYTE_IO_H_
#define TEXTREEL_CONVERTER_BYTE_IO_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "converter/status.h"

namespace textreel {

// What one Read call gave: `size` bytes (0 at the end of the data), or a
// failure with the system's errno in `error_number`.
struct ReadResult {
  std::size_t size = 0;
  int error_number = 0;
};

// A file that is read from its first byte to its last, possibly several
// times over. One object serves any number of Open/Close cycles.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Opens `path` for reading, positioned at its first byte.
  virtual Status Open(std::string_view path) = 0;
  // Reads up to `capacity` bytes into `buffer`.
  virtual ReadResult Read(char* buffer, std::size_t capacity) = 0;
  // Positions the source at its first byte again.
  virtual Status Rewind() = 0;
  // Whether the open source still holds the bytes its passes read, for
  // after the last pass, which no Rewind checks: a source that cannot
  // change says so by default.
  virtual Status CheckUnchanged() { return Status(); }
  // Positions the source at byte `offset` (at the end, past its last).
  // Rewinds and reads up to it unless a source knows a quicker way.
  virtual Status Seek(std::uint64_t offset);
  // Closes the file; closing a closed source does nothing.
  virtual void Close() = 0;
  // Another source of the same bytes with a position of its own, so that
  // parts of the file can be read at once, each by a reader of its own.
  // Valid while this source stays open; its Open opens these bytes
  // whatever the path. Null where the bytes cannot be read apart.
  virtual std::unique_ptr<ByteSource> Another() { return nullptr; }
  // The bytes the open source holds, as far as it knows; 0 when it cannot
  // tell. A file may grow after it is told.
  virtual std::uint64_t KnownSize() const { return 0; }
};

// A page being written. Begin, any number of Write calls, then Commit, which
// makes the whole page appear at the path, or Abort, which leaves whatever
// stood at the path as it was. After a failed call the writer calls Abort.
class ByteSink {
 public:
  virtual ~ByteSink() = default;

  virtual Status Begin(std::string_view path) = 0;
  virtual Status Write(std::string_view bytes) = 0;
  virtual Status Commit() = 0;
  virtual void Abort() = 0;
  // Whether a page begun at `path` is all or nothing even once bytes of it
  // are written: Abort then leaves what stood at the path as it was. Only
  // then may a page be begun before it is known that it will be
  // committed. Asked between pages; a sink that does not say is not.
  virtual bool TakesBack(std::string_view path) {
    (void)path;
    return false;
  }
};

// Writes a page through `sink` at `path` all or nothing: Begin, then
// `write(put)`, where put(bytes) hands the next bytes to the sink (and,
// after a write failed, nothing), then Commit. A failure to begin is
// returned as it is; any later failure aborts the sink, leaving what stood
// at the path, and is returned.
template <typename Write>
Status WriteWholePage(ByteSink& sink, std::string_view path, Write&& write) {
  if (Status status = sink.Begin(path); !status.ok()) return status;
  Status status;
  const auto put = [&](std::string_view bytes) {
    if (status.ok() && !bytes.empty()) status = sink.Write(bytes);
  };
  write(put);
  if (status.ok()) status = sink.Commit();
  if (!status.ok()) sink.Abort();
  return status;
}

// A source over bytes held by the caller; every path opens the same bytes.
class MemoryByteSource : public ByteSource {
 public:
  explicit MemoryByteSource(std::string_view bytes = {}) : bytes_(bytes) {}

  void SetBytes(std::string_view bytes) { bytes_ = bytes; }

  Status Open(std::string_view path) override;
  ReadResult Read(char* buffer, std::size_t capacity) override;
  Status Rewind() override;
  Status Seek(std::uint64_t offset) override;
  void Close() override;
  std::unique_ptr<ByteSource> Another() override;
  std::uint64_t KnownSize() const override { return bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

// A sink that keeps the last committed page in memory.
class MemoryByteSink : public ByteSink {
 public:
  Status Begin(std::string_view path) override;
  Status Write(std::string_view bytes) override;
  Status Commit() override;
  void Abort() override;
  bool TakesBack(std::string_view) override { return true; }

  const std::string& page() const { return page_; }

 private:
  std::string pending_;
  std::string page_;
};

// A sink that keeps no byte, only the length of the last committed page:
// for the size of an output alone, or a figure that is the converter's
// and not the disk's.
class DiscardingByteSink : public ByteSink {
 public:
  Status Begin(std::string_view) override {
    pending_ = 0;
    return Status();
  }
  Status Write(std::string_view bytes) override {
    pending_ += bytes.size();
    return Status();
  }
  Status Commit() override {
    size_ = pending_;
    return Status();
  }
  void Abort() override { pending_ = 0; }

  std::uint64_t size() const { return size_; }

 private:
  std::uint64_t pending_ = 0;
  std::uint64_t size_ = 0;
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_BYTE_IO_H_
