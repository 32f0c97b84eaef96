#include "converter/frame_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "converter/internal/byte_compare.h"
#include "converter/internal/stop_marks.h"

namespace textreel {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1A';

}  // namespace

Status FrameSource::Open(std::string_view path) {
  Close();
  path_.Assign(path);
  next_ = limit_ = 0;
  end_of_data_ = false;
  status_ = bytes_.Open(path);
  open_ = status_.ok();
  return status_;
}

Status FrameSource::Rewind() {
  next_ = limit_ = 0;
  end_of_data_ = false;
  status_ = open_ ? bytes_.Rewind()
                  : Status::Failure("cannot read frame file", path_.view(),
                                    EBADF);
  return status_;
}

void FrameSource::Close() {
  if (open_) bytes_.Close();
  open_ = false;
}

bool FrameSource::Fill() {
  if (end_of_data_ || !status_.ok()) return false;
  const ReadResult result = bytes_.Read(buffer_.data(), buffer_.size());
  next_ = limit_ = 0;
  if (result.error_number != 0) {
    status_ = Status::Failure("cannot read frame file", path_.view(),
                              result.error_number);
    return false;
  }
  if (result.size == 0) {
    end_of_data_ = true;
    return false;
  }
  limit_ = std::min(result.size, buffer_.size());
  return true;
}

std::size_t FrameSource::FindStop(std::size_t from) const {
  return from + internal::FindStopByte(buffer_.data() + from,
                                       buffer_.data() + limit_);
}

bool FrameSource::AtEndOfBuffer() {
  if (end_of_data_ || !status_.ok()) return true;
  if (next_ == limit_ && !Fill()) return true;
  if (buffer_[next_] == kEndOfFile) end_of_data_ = true;
  return end_of_data_;
}

void FrameSource::SkipLineFeedAfterCarriageReturn() {
  if (next_ == limit_ && !Fill()) return;
  if (buffer_[next_] == kLineFeed) ++next_;
}

std::string_view FrameSource::NextLine(LineText& spill,
                                       std::string_view* whole_line) {
  if (whole_line != nullptr) *whole_line = {};
  if (next_ < limit_) {
    const std::size_t line_start = next_;
    const char* begin = buffer_.data() + next_;
    const std::size_t stop = FindStop(next_);
    const std::size_t length = stop - next_;
    // A line whose end lies in the buffer is taken where it stands; only a
    // CR in the buffer's last byte needs the next read, to see whether an
    // LF follows it, and that read overwrites the line.
    if (stop < limit_ && (buffer_[stop] != kCarriageReturn || stop + 1 < limit_)) {
      const std::string_view line(begin, std::min(length, kLineCapacity));
      const char stop_byte = buffer_[stop];
      if (stop_byte == kEndOfFile) {
        next_ = stop;
        end_of_data_ = true;
      } else {
        next_ = stop + 1;
        if (stop_byte == kCarriageReturn && buffer_[next_] == kLineFeed) {
          ++next_;
        }
        if (whole_line != nullptr) {
          *whole_line = {buffer_.data() + line_start, next_ - line_start};
        }
        // The next AtEnd() refills the buffer, so the line moves out of it.
        if (next_ == limit_) {
          spill.Assign(line);
          return spill.view();
        }
      }
      return line;
    }
  }
  ReadLineAcrossReads(spill);
  return spill.view();
}

void FrameSource::ReadLine(LineText& line) {
  const std::string_view text = NextLine(line);
  if (text.data() != line.data()) line.Assign(text);
}

void FrameSource::ReadLineAcrossReads(LineText& line) {
  line.Clear();
  // Take bytes up to the first stop byte, at most the line's capacity.
  for (;;) {
    if (next_ == limit_ && !Fill()) return;
    const std::size_t room = line.capacity() - line.size();
    const char* begin = buffer_.data() + next_;
    const std::size_t available = std::min(limit_ - next_, room);
    const std::size_t taken = std::min(FindStop(next_) - next_, available);
    line.Append(std::string_view(begin, taken));
    next_ += taken;
    if (taken < available || line.size() == line.capacity()) break;
  }
  // Skip the rest of the line up to and including its line end; a 0x1A
  // stays unconsumed and ends the data.
  for (;;) {
    if (next_ == limit_ && !Fill()) return;
    next_ = FindStop(next_);
    if (next_ == limit_) continue;
    const char stop = buffer_[next_];
    if (stop == kEndOfFile) {
      end_of_data_ = true;
      return;
    }
    ++next_;
    if (stop == kCarriageReturn) SkipLineFeedAfterCarriageReturn();
    return;
  }
}

FrameSource::LineTally FrameSource::TallyRemainingLines() {
  LineTally tally;
  if (end_of_data_ || !status_.ok()) return tally;
  // The bytes of the current line in earlier reads, and whether the last
  // byte of the previous read was a CR that ended a line, so that an LF
  // opening this read belongs to it.
  std::size_t carried = 0;
  bool after_carriage_return = false;
  while ((next_ < limit_ || Fill()) &&
         !TallyBuffer(tally, carried, after_carriage_return)) {
  }
  // A last line without a line end, or one that a failed read cut short.
  if (carried > 0) {
    ++tally.count;
    tally.longest = std::max(tally.longest, std::min(carried, kLineCapacity));
  }
  return tally;
}

namespace {

// The number of set bits; every x86-64 processor counts them this way,
// not only those with a popcount instruction.
int CountBits(std::uint64_t bits) {
  bits -= (bits >> 1) & 0x5555555555555555u;
  bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  return static_cast<int>((bits * 0x0101010101010101u) >> 56);
}

std::size_t LowestBit(std::uint64_t bits) {
  return static_cast<std::size_t>(__builtin_ctzll(bits));
}

std::size_t HighestBit(std::uint64_t bits) {
  return 63 - static_cast<std::size_t>(__builtin_clzll(bits));
}

}  // namespace

// Counts the lines from next_ to the end of the buffer, 64 bytes at a time
// through the stop marks. Lines end at the marks; the length of a line is
// the distance from its first byte to its end. Words whose only stops are
// LFs, or CR LF pairs, are counted whole; any other word, and every word of
// a read that holds a 0x1A, goes stop by stop.
bool FrameSource::TallyBuffer(LineTally& tally, std::size_t& carried,
                              bool& after_carriage_return) {
  // Working copies, so that the loop keeps them in registers.
  std::int64_t count = tally.count;
  std::size_t longest = tally.longest;
  std::size_t carried_bytes = carried;
  bool after_return = after_carriage_return;
  const std::size_t limit = limit_;
  // Marks for the words from the one that holds next_ on; only this pass
  // over a whole buffer needs them.
  const std::size_t first_word = next_ / 64;
  const bool has_end_of_file = internal::MarkStopBytes(
      buffer_.data() + first_word * 64, limit - first_word * 64,
      stops_.data() + first_word, line_feeds_.data() + first_word);
  const char* const bytes = buffer_.data();

  const auto note_length = [&longest](std::size_t length) {
    longest = std::max(longest, std::min(length, kLineCapacity));
  };
  // Lines shorter than 64 bytes can end several to a word; their lengths
  // are taken one by one only while no longer line has been seen.
  const auto note_inner_lengths = [&](std::size_t base, std::uint64_t ends,
                                      std::size_t end_bytes) {
    if (longest >= 64) return;
    std::size_t end = base + LowestBit(ends);
    for (ends &= ends - 1; ends != 0; ends &= ends - 1) {
      const std::size_t next_end = base + LowestBit(ends);
      note_length(next_end - end - end_bytes);
      end = next_end;
    }
  };

  std::size_t line_start = next_;
  const std::size_t words = (limit + 63) / 64;
  std::uint64_t from_next = ~std::uint64_t{0} << (next_ % 64);
  for (std::size_t word = next_ / 64; word < words;
       ++word, from_next = ~std::uint64_t{0}) {
    const std::size_t base = word * 64;
    const std::size_t word_end = std::min(base + 64, limit);
    const std::uint64_t stops = stops_[word] & from_next;
    const std::uint64_t feeds = line_feeds_[word] & from_next;
    const std::uint64_t returns = stops & ~feeds;  // CRs, unless a 0x1A is here
    const std::uint64_t carry = after_return ? 1 : 0;
    if (!has_end_of_file && returns == 0 && carry == 0) {
      // Lines ended by LF alone, or no line end at all. Without branches:
      // where a word holds no line end is no more foreseeable than where
      // a line ends.
      const bool ends = feeds != 0;
      const std::size_t first_end =
          base + LowestBit(feeds | (std::uint64_t{1} << 63));
      const std::size_t length =
          std::min(carried_bytes + first_end - line_start, kLineCapacity);
      longest = std::max(longest, ends ? length : 0);
      carried_bytes = ends ? 0 : carried_bytes;
      line_start = ends ? base + HighestBit(feeds | 1) + 1 : line_start;
      count += ends ? 1 : 0;
      if (const std::uint64_t more = feeds & (feeds - 1); more != 0) {
        // Lines shorter than a word.
        count += CountBits(more);
        note_inner_lengths(base, feeds, 1);
      }
      continue;
    }
    if (stops == 0) {
      // The byte after a CR that ended the last word is no LF.
      after_return = false;
      continue;
    }
    if (!has_end_of_file && feeds == ((returns << 1) | carry)) {
      // Lines ended by CR LF; a CR in the word's last byte has its LF in
      // the next word, or the next read. Without branches, as above.
      line_start = carry != 0 ? base + 1 : line_start;
      const bool ends = returns != 0;
      const std::size_t first_end =
          base + LowestBit(returns | (std::uint64_t{1} << 63));
      const std::size_t length =
          std::min(carried_bytes + first_end - line_start, kLineCapacity);
      longest = std::max(longest, ends ? length : 0);
      carried_bytes = ends ? 0 : carried_bytes;
      count += ends ? 1 : 0;
      if (const std::uint64_t more = returns & (returns - 1); more != 0) {
        count += CountBits(more);
        note_inner_lengths(base, returns, 2);
      }
      const std::size_t last = base + HighestBit(returns | 1);
      after_return = ends && last + 1 == word_end;
      line_start = ends ? last + (after_return ? 1 : 2) : line_start;
      continue;
    }
    // Stop by stop: CR alone, LF alone, a mix, or 0x1A.
    for (std::uint64_t bits = stops; bits != 0; bits &= bits - 1) {
      const std::size_t at = base + LowestBit(bits);
      const char stop = bytes[at];
      if (after_return) {
        after_return = false;
        if (stop == kLineFeed && at == line_start) {
          line_start = at + 1;
          continue;
        }
      }
      if (stop == kEndOfFile) {
        tally.count = count;
        tally.longest = longest;
        carried = carried_bytes + at - line_start;
        after_carriage_return = false;
        next_ = at;
        end_of_data_ = true;
        return true;
      }
      note_length(carried_bytes + at - line_start);
      carried_bytes = 0;
      ++count;
      line_start = at + 1;
      after_return = stop == kCarriageReturn;
    }
    // Only a CR in the word's last byte can have its LF still to come.
    after_return = after_return && line_start == word_end;
  }
  tally.count = count;
  tally.longest = longest;
  carried = carried_bytes + limit - line_start;
  after_carriage_return = after_return;
  next_ = limit;
  return false;
}

SurveyResult ReadFirstFrame(FrameSource& source, int lines_per_frame,
                            FrameStore& frame_store) {
  SurveyResult result;
  LineText spill;
  while (result.line_count < lines_per_frame && !source.AtEnd()) {
    ++result.line_count;
    const std::string_view line = source.NextLine(spill);
    result.frame_width =
        std::max(result.frame_width, static_cast<int>(line.size()));
    frame_store.row(static_cast<int>(result.line_count)).Assign(line);
  }
  return result;
}

SurveyResult SurveyPass(FrameSource& source, int lines_per_frame,
                        FrameStore& frame_store) {
  SurveyResult result = ReadFirstFrame(source, lines_per_frame, frame_store);
  // The lines after the first frame only count, and only their length
  // matters.
  const FrameSource::LineTally rest = source.TallyRemainingLines();
  result.line_count += rest.count;
  result.frame_width =
      std::max(result.frame_width, static_cast<int>(rest.longest));
  for (int k = 1; k <= lines_per_frame; ++k) {
    PadToWidth(frame_store.row(k), static_cast<std::size_t>(result.frame_width));
  }
  return result;
}

}  // namespace textreel
