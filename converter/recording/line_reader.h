// A recording's file read in blocks: as bytes (a typescript's output), or
// as lines (the asciicast reader's and the typescript's timing lines).
//
// Only a block, and the line being handed out where it falls across
// blocks, are held, so a file of any length is read in bounded memory.

#ifndef TEXTREEL_CONVERTER_RECORDING_LINE_READER_H_
#define TEXTREEL_CONVERTER_RECORDING_LINE_READER_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/status.h"

namespace textreel::recording {

// Reads `count` bytes of an open source in blocks, handing them on in
// pieces as they lie in its blocks.
class BlockReader {
 public:
  BlockReader(ByteSource& source, std::string_view action,
              std::string_view path);

  // Hands the next `count` bytes to `take(std::string_view)` in one or
  // more pieces. `taken` says how many there were, fewer where the file
  // ended first.
  template <typename Take>
  Status Read(std::size_t count, std::size_t& taken, Take&& take) {
    taken = 0;
    while (taken < count) {
      if (at_ == size_) {
        if (Status status = Fill(); !status.ok()) return status;
        if (size_ == 0) break;
      }
      const std::size_t piece = std::min(count - taken, size_ - at_);
      const std::string_view bytes(block_.data() + at_, piece);
      at_ += piece;
      taken += piece;
      if (Status status = take(bytes); !status.ok()) return status;
    }
    return Status();
  }

  // The bytes up to the block's end, reading on until there are at least
  // `least` (at most a block's size) or the file ends: empty at its end.
  // Read, Peek and Skip go on from the same position.
  Status Peek(std::size_t least, std::string_view& bytes);
  void Skip(std::size_t count) { at_ += count; }

 private:
  Status Fill();

  ByteSource& source_;
  std::string_view action_;
  std::string_view path_;
  std::string block_;
  std::size_t at_ = 0;
  std::size_t size_ = 0;
};

class LineReader {
 public:
  // Reads the open `source`; a failing read is told as `action` on
  // `path` ("cannot read recording").
  LineReader(ByteSource& source, std::string_view action, std::string_view path)
      : blocks_(source, action, path) {}

  // Gives the next line in `line`, without its line end (LF or CR LF),
  // valid until the next call; `cut` says the line had no line end, which
  // only the last can lack. False at the end of the file, or on a failed
  // read, which `status` then holds.
  bool Next(std::string_view& line, bool& cut, Status& status);

  // The number of the line last given, from 1.
  std::size_t number() const { return number_; }

 private:
  BlockReader blocks_;
  // A line begun in one block and ended in another, gathered here.
  std::string held_;
  std::size_t number_ = 0;
};

}  // namespace textreel::recording

#endif  // TEXTREEL_CONVERTER_RECORDING_LINE_READER_H_
