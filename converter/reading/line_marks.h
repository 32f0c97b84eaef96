// LineMarks: where some lines of a file begin, noted by one pass so that a
// later one can begin at a line without reading every line before it.
//
// The marks are fixed storage; how they are found (the line tally) and
// used (LineSource::StartAt) is the line source's.

#ifndef TEXTREEL_CONVERTER_READING_LINE_MARKS_H_
#define TEXTREEL_CONVERTER_READING_LINE_MARKS_H_

#include <array>
#include <cstddef>
#include <cstdint>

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

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_READING_LINE_MARKS_H_
