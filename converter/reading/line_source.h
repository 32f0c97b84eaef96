// The frame file's line rules, in one place: lines, their ends, the end of
// the data, and the cut of a line at a reader's capacity.
//
// A LineSource reads the frame file line by line through a ByteSource,
// buffered, one pass after another; it never holds the whole file. Lines end
// with CR LF, CR or LF; the byte 0x1A or the physical end ends the data.
// NextLine cuts a line at 255 bytes (the classic page's cells), NextWholeLine
// takes it whole (the character road cuts its cells in columns). The framer
// (framer.h) makes frames of the lines; what a failed read means for a run
// is the run's business.

#ifndef TEXTREEL_CONVERTER_READING_LINE_SOURCE_H_
#define TEXTREEL_CONVERTER_READING_LINE_SOURCE_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/fixed_string.h"
#include "converter/internal/byte_compare.h"
#include "converter/internal/line_tally.h"
#include "converter/reading/line_marks.h"
#include "converter/status.h"

namespace textreel {

// A line as the classic page reads it: longer lines keep their first 255
// bytes.
inline constexpr std::size_t kLineCapacity = 255;
using LineText = FixedString<kLineCapacity>;

// Sees the bytes of the data as a tally reads them, for a reader that
// needs a look at every byte (the character road checks that the file is
// UTF-8): each part's bytes in order, from the part's first byte to its end
// or to the 0x1A that ends the data. Parts are numbered from 0 in the
// file's order and each begins at a line start; a part's bytes come on the
// thread that reads it.
class ByteInspector {
 public:
  virtual ~ByteInspector() = default;
  // Before any bytes: how many parts there will be.
  virtual void Prepare(std::size_t parts) = 0;
  virtual void Inspect(std::size_t part, std::string_view bytes) = 0;
};

// A line kept whole however long it is: the spill of NextWholeLine. It
// grows to the longest line that did not lie in one read.
class WholeLine {
 public:
  static constexpr std::size_t capacity() { return SIZE_MAX; }
  std::size_t size() const { return text_.size(); }
  std::string_view view() const { return text_; }
  void Clear() { text_.clear(); }
  void Assign(std::string_view text) { text_.assign(text); }
  void Append(std::string_view text) { text_.append(text); }

 private:
  std::string text_;
};

// Lines counted: how many, the length of the longest as NextLine gives it
// (cut at 255 bytes), and how many of them were longer and cut, with the
// number of the first among them (counted from 1).
struct LineTally {
  std::int64_t count = 0;
  std::size_t longest = 0;
  std::int64_t cut = 0;
  std::int64_t first_cut = 0;
};

// The open frame file, read line by line.
class LineSource {
 public:
  explicit LineSource(ByteSource& bytes) : bytes_(bytes) {}
  ~LineSource() { Close(); }
  LineSource(const LineSource&) = delete;
  LineSource& operator=(const LineSource&) = delete;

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
                            std::string_view* whole_line = nullptr) {
    return Next(spill, whole_line);
  }
  // NextLine without the cut: the whole line, however long.
  std::string_view NextWholeLine(WholeLine& spill,
                                 std::string_view* whole_line = nullptr) {
    return Next(spill, whole_line);
  }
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
  // The tally of lines that `state` holds at the end of the data: a last
  // line without a line end, or one that a failed read cut short, counts
  // too.
  static LineTally FinishedTally(const internal::LineTallyState& state);
  // With `marks`, notes where lines begin on the way, the lines before
  // the reading position counted as `lines_before`; with `inspector`,
  // shows it the bytes as one part.
  LineTally TallyRemainingLines(LineMarks* marks = nullptr,
                                std::int64_t lines_before = 0,
                                ByteInspector* inspector = nullptr);
  // Consumes the next `count` lines as NextLine would, without handing
  // them out: whole buffers of lines are counted by the tally, the last
  // few lines read one by one. Returns how many it consumed, fewer than
  // `count` at the end of the data.
  std::int64_t SkipLines(std::int64_t count);
  // Moves an open source that has read nothing yet to the line that begins
  // at `offset`, a mark of an earlier pass; false, leaving the source at
  // its first byte, when no line begins there (the file has changed).
  bool StartAt(std::uint64_t offset);
  // Moves an open source that has read nothing yet past its first `lines`
  // lines: to the last of `marks` at or before them, then line by line.
  // Fewer at the end of the data.
  void SkipToLine(std::int64_t lines, const LineMarks& marks) {
    const LineMarks::Mark mark = marks.Before(lines);
    const std::int64_t skipped = StartAt(mark.offset) ? mark.line : 0;
    SkipLines(lines - skipped);
  }
  // The bytes before the reading position.
  std::uint64_t offset() const { return buffer_offset_ + next_; }
  // The bytes it reads.
  ByteSource& byte_source() { return bytes_; }
  void Close();

  // The first read failure since Open or Rewind, if any.
  const Status& status() const { return status_; }
  // Whether the line NextLine or ReadLine gave last was longer than 255
  // bytes and cut (never for NextWholeLine).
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
  // NextLine and NextWholeLine: the line cut at Spill::capacity() bytes.
  template <typename Spill>
  std::string_view Next(Spill& spill, std::string_view* whole_line);
  // Next for a line that does not end inside the buffer.
  template <typename Spill>
  void ReadLineAcrossReads(Spill& line);
  // The place of the first stop byte (CR, LF, 0x1A) at or after `from` in
  // the buffer, or limit_.
  std::size_t FindStop(std::size_t from) const;
  // TallyRemainingLines over the rest of the buffer; true when it met the
  // 0x1A that ends the data.
  bool TallyBuffer(internal::LineTallyState& state, ByteInspector* inspector);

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

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_READING_LINE_SOURCE_H_
