// The frame file's line rules, in one place: lines, their ends, the cut at
// 255 bytes, the end of the data, and the survey that counts the lines and
// finds the frame width.
//
// A FrameSource reads the frame file line by line through a ByteSource,
// buffered, one pass after another; it never holds the whole file. Lines end
// with CR LF, CR or LF; the byte 0x1A or the physical end ends the data. The
// frame reader (frame_reader.h) makes frames of the lines; what a failed
// read means for a run is the run's business.

#ifndef TEXTREEL_CONVERTER_FRAME_SOURCE_H_
#define TEXTREEL_CONVERTER_FRAME_SOURCE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/fixed_string.h"
#include "converter/frame_store.h"
#include "converter/internal/byte_compare.h"
#include "converter/internal/line_tally.h"
#include "converter/internal/workers.h"
#include "converter/status.h"

namespace textreel {

// Where some lines of the frame file begin, noted in the survey, so that a
// later pass can begin at a line without reading all the lines before it.
// At most kCapacity marks in fixed storage, spread over the file: when the
// marks are full, every other one goes and the spacing doubles.
class LineMarks {
 public:
  // Left uninitialised where the marks are stored, so that making the
  // storage costs nothing; only the first count_ are ever read.
  struct Mark {
    std::int64_t line;     // the lines before it
    std::uint64_t offset;  // where it begins, just after a line end
  };

  void Clear() {
    count_ = 0;
    spacing_ = kFirstSpacing;
    next_offset_ = 0;
  }
  // Notes that a line begins at `offset` after `line` lines, unless a mark
  // stands near before it.
  void Note(std::int64_t line, std::uint64_t offset) {
    if (offset < next_offset_ || offset == 0) return;
    if (count_ == kCapacity) {
      for (std::size_t i = 0; i < kCapacity / 2; ++i) {
        marks_[i] = marks_[2 * i + 1];
      }
      count_ = kCapacity / 2;
      spacing_ *= 2;
    }
    marks_[count_++] = {line, offset};
    next_offset_ = offset + spacing_;
  }
  // Calls `visit` with each mark, in order.
  template <typename Visit>
  void ForEach(Visit&& visit) const {
    for (std::size_t i = 0; i < count_; ++i) visit(marks_[i]);
  }
  // The last mark at or before line `line`, or the file's start.
  Mark Before(std::int64_t line) const {
    Mark best{0, 0};
    for (std::size_t low = 0, high = count_; low < high;) {
      const std::size_t middle = (low + high) / 2;
      if (marks_[middle].line <= line) {
        best = marks_[middle];
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return best;
  }

 private:
  static constexpr std::size_t kCapacity = 4096;
  static constexpr std::uint64_t kFirstSpacing = 16 * 1024;

  std::array<Mark, kCapacity> marks_;
  std::size_t count_ = 0;
  std::uint64_t spacing_ = kFirstSpacing;
  std::uint64_t next_offset_ = 0;
};

// The open frame file, read line by line.
class FrameSource {
 public:
  explicit FrameSource(ByteSource& bytes) : bytes_(bytes) {}
  ~FrameSource() { Close(); }
  FrameSource(const FrameSource&) = delete;
  FrameSource& operator=(const FrameSource&) = delete;

  Status Open(std::string_view path);
  // Starts reading again at the first byte.
  Status Rewind();
  // True when the next byte is 0x1A or there is none, and after a failed
  // read: a pass over a file that cannot be read ends at once. Consumes
  // nothing.
  bool AtEnd() {
    if (next_ < limit_ && buffer_[next_] != '\x1A' && !end_of_data_ &&
        status_.ok()) {
      return false;
    }
    return AtEndOfBuffer();
  }
  // The next line without its line end, cut to 255 bytes; the rest of a
  // longer line is skipped. Called only while AtEnd() is false.
  void ReadLine(LineText& line);
  // The same line as ReadLine, without copying it where it can: the view
  // points into the source's buffer or, for a line that a refill of the
  // buffer would overwrite, into `spill`. It stays valid through AtEnd()
  // until the next NextLine, ReadLine, SkipLine, Rewind or Open.
  //
  // When `whole_line` is given, it receives the bytes that the line took
  // in the file, its line end included, if they lay in one read (valid
  // until the next call on the source), and is left empty otherwise.
  std::string_view NextLine(LineText& spill,
                            std::string_view* whole_line = nullptr);
  // Consumes the next line when the file's bytes at the reading position
  // are `whole_line`, bytes that NextLine gave as a whole line before, and
  // end the same way (a CR not followed by an LF). Otherwise, and when
  // they do not lie in the buffer, consumes nothing and returns false. The
  // line NextLine would have given is the line it gave then.
  bool SkipLine(std::string_view whole_line) {
    const std::size_t size = whole_line.size();
    // The byte after the line must be there too, to tell a CR alone from
    // one that an LF follows.
    if (size == 0 || limit_ - next_ <= size ||
        !internal::SameBytes(buffer_.data() + next_, whole_line.data(), size)) {
      return false;
    }
    if (whole_line.back() == '\r' && buffer_[next_ + size] == '\n') {
      return false;
    }
    next_ += size;
    return true;
  }
  // Reads every remaining line without handing any out: how many there
  // are and the length of the longest as ReadLine would give it. Leaves the
  // source at the end of the data, as a loop of AtEnd and ReadLine would.
  struct LineTally {
    std::int64_t count = 0;
    std::size_t longest = 0;
    // How many of them were longer than 255 bytes and cut, and the number
    // of the first among them (counted from 1).
    std::int64_t cut = 0;
    std::int64_t first_cut = 0;
  };
  // With `marks`, notes where lines begin on the way, the lines before
  // the reading position counted as `lines_before`.
  LineTally TallyRemainingLines(LineMarks* marks = nullptr,
                                std::int64_t lines_before = 0);
  // Consumes the next `count` lines as NextLine would, without handing
  // them out: whole buffers of lines are counted by the tally, the last
  // few lines read one by one. Returns how many it consumed, fewer than
  // `count` at the end of the data.
  std::int64_t SkipLines(std::int64_t count);
  // Moves an open source that has read nothing yet to the line that begins
  // at `offset`, a mark of an earlier pass; false, leaving the source at
  // its first byte, when no line begins there (the file has changed).
  bool StartAt(std::uint64_t offset);
  // The bytes before the reading position.
  std::uint64_t offset() const { return buffer_offset_ + next_; }
  // The bytes it reads.
  ByteSource& byte_source() { return bytes_; }
  void Close();

  // The first read failure since Open or Rewind, if any.
  const Status& status() const { return status_; }
  // Whether the line NextLine or ReadLine gave last was longer than 255
  // bytes and cut.
  bool last_line_cut() const { return last_line_cut_; }
  // Whether the data ended at a 0x1A byte rather than at the end of the
  // file; known once AtEnd() is true.
  bool ended_at_end_byte() const { return ended_at_end_byte_; }

 private:
  // Refills the buffer; false at the end of the data or on failure.
  bool Fill();
  // AtEnd() where the buffer is used up, the data ended or a read failed.
  bool AtEndOfBuffer();
  // Consumes an LF that directly follows a consumed CR, if there is one.
  void SkipLineFeedAfterCarriageReturn();
  // ReadLine for a line that does not end inside the buffer.
  void ReadLineAcrossReads(LineText& line);
  // The place of the first stop byte (CR, LF, 0x1A) at or after `from` in
  // the buffer, or limit_.
  std::size_t FindStop(std::size_t from) const;
  // TallyRemainingLines over the rest of the buffer; true when it met the
  // 0x1A that ends the data.
  bool TallyBuffer(internal::LineTallyState& state);

  static constexpr std::size_t kBufferSize = 64 * 1024;

  ByteSource& bytes_;
  FixedString<4096> path_;
  Status status_;
  std::uint64_t buffer_offset_ = 0;  // bytes of the file before buffer_
  std::size_t next_ = 0;             // next unread byte in buffer_
  std::size_t limit_ = 0;            // end of the valid bytes in buffer_
  bool end_of_data_ = false;
  bool ended_at_end_byte_ = false;
  bool last_line_cut_ = false;
  bool open_ = false;
  std::array<char, kBufferSize> buffer_;
};

struct SurveyResult {
  std::int64_t line_count = 0;
  int frame_width = 0;
  // Lines longer than 255 bytes, cut, and the number (from 1) of the
  // first.
  std::int64_t cut_lines = 0;
  std::int64_t first_cut_line = 0;
};

// Reads every line from the current position: counts them, finds the frame
// width (the longest line), copies lines 1..lines_per_frame into FrameStore
// rows 1..lines_per_frame and pads those rows to the frame width.
SurveyResult SurveyPass(FrameSource& source, int lines_per_frame,
                        FrameStore& frame_store, LineMarks* marks = nullptr);

// SurveyPass with the lines after the first frame tallied in as many parts
// as `workers` has threads, at once, and each read through a source of
// its own (ByteSource::Another), when the source knows its size and the
// file is large enough to be worth it; otherwise as SurveyPass. Parts begin
// at line starts, so each holds whole lines. Sets `ended_at_end_byte` as
// FrameSource::ended_at_end_byte does; a failed read of a part sets
// `error_number` (the source's own failures stay in its status).
// Parts are at least `least_bytes_a_part` bytes.
SurveyResult SurveyPassInParts(
    FrameSource& source, int lines_per_frame, FrameStore& frame_store,
    LineMarks& marks, internal::Workers& workers, bool& ended_at_end_byte,
    int& error_number,
    std::uint64_t least_bytes_a_part = std::uint64_t{4} << 20);

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_FRAME_SOURCE_H_
