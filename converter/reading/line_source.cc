#include "converter/reading/line_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "converter/internal/byte_compare.h"
#include "converter/internal/line_tally.h"
#include "converter/internal/stop_bytes.h"
#include "converter/internal/workers.h"

namespace textreel {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1A';

}  // namespace

Status LineSource::Open(std::string_view path) {
  Close();
  path_.Assign(path);
  buffer_offset_ = 0;
  next_ = limit_ = 0;
  end_of_data_ = false;
  ended_at_end_byte_ = false;
  status_ = bytes_.Open(path);
  open_ = status_.ok();
  return status_;
}

Status LineSource::Rewind() {
  buffer_offset_ = 0;
  next_ = limit_ = 0;
  end_of_data_ = false;
  ended_at_end_byte_ = false;
  status_ =
      open_ ? bytes_.Rewind()
            : Status::Failure("cannot read frame file", path_.view(), EBADF);
  return status_;
}

void LineSource::Close() {
  if (open_) bytes_.Close();
  open_ = false;
}

bool LineSource::Fill() {
  if (end_of_data_ || !status_.ok()) return false;
  const ReadResult result = bytes_.Read(buffer_.data(), buffer_.size());
  buffer_offset_ += limit_;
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

std::size_t LineSource::FindStop(std::size_t from) const {
  return from +
         internal::FindStopByte(buffer_.data() + from, buffer_.data() + limit_);
}

bool LineSource::AtEndOfBuffer() {
  if (end_of_data_ || !status_.ok()) return true;
  if (next_ == limit_ && !Fill()) return true;
  if (buffer_[next_] == kEndOfFile) end_of_data_ = ended_at_end_byte_ = true;
  return end_of_data_;
}

void LineSource::SkipLineFeedAfterCarriageReturn() {
  if (next_ == limit_ && !Fill()) return;
  if (buffer_[next_] == kLineFeed) ++next_;
}

template <typename Spill>
std::string_view LineSource::Next(Spill& spill, std::string_view* whole_line) {
  if (whole_line != nullptr) *whole_line = {};
  if (next_ < limit_) {
    const std::size_t line_start = next_;
    const char* begin = buffer_.data() + next_;
    const std::size_t stop = FindStop(next_);
    const std::size_t length = stop - next_;
    // A line whose end lies in the buffer is taken where it stands; only a
    // CR in the buffer's last byte needs the next read, to see whether an
    // LF follows it, and that read overwrites the line.
    if (stop < limit_ &&
        (buffer_[stop] != kCarriageReturn || stop + 1 < limit_)) {
      const std::string_view line(begin, std::min(length, Spill::capacity()));
      last_line_cut_ = length > Spill::capacity();
      const char stop_byte = buffer_[stop];
      if (stop_byte == kEndOfFile) {
        next_ = stop;
        end_of_data_ = ended_at_end_byte_ = true;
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

void LineSource::ReadLine(LineText& line) {
  const std::string_view text = NextLine(line);
  if (text.data() != line.data()) line.Assign(text);
}

template <typename Spill>
void LineSource::ReadLineAcrossReads(Spill& line) {
  line.Clear();
  last_line_cut_ = false;
  // Take bytes up to the first stop byte, at most the line's capacity.
  for (;;) {
    if (next_ == limit_ && !Fill()) return;
    const std::size_t room = Spill::capacity() - line.size();
    const char* begin = buffer_.data() + next_;
    const std::size_t available = std::min(limit_ - next_, room);
    const std::size_t taken = std::min(FindStop(next_) - next_, available);
    line.Append(std::string_view(begin, taken));
    next_ += taken;
    if (taken < available || line.size() == Spill::capacity()) break;
  }
  // Skip the rest of the line up to and including its line end; a 0x1A
  // stays unconsumed and ends the data.
  for (;;) {
    if (next_ == limit_ && !Fill()) return;
    const std::size_t stop_at = FindStop(next_);
    if (stop_at > next_) last_line_cut_ = true;
    next_ = stop_at;
    if (next_ == limit_) continue;
    const char stop = buffer_[next_];
    if (stop == kEndOfFile) {
      end_of_data_ = ended_at_end_byte_ = true;
      return;
    }
    ++next_;
    if (stop == kCarriageReturn) SkipLineFeedAfterCarriageReturn();
    return;
  }
}

// The tally of lines that `state` holds at the end of the data: a last line
// without a line end, or one that a failed read cut short, counts too.
LineTally LineSource::FinishedTally(const internal::LineTallyState& state) {
  LineTally tally;
  tally.count = state.count;
  // Lines are measured up to one byte past the capacity, so that the cut
  // ones show.
  tally.longest = std::min(state.longest, kLineCapacity);
  tally.cut = state.at_cap;
  tally.first_cut = state.first_at_cap;
  if (state.carried > 0) {
    ++tally.count;
    if (state.carried > kLineCapacity && tally.cut++ == 0) {
      tally.first_cut = tally.count;
    }
    tally.longest =
        std::max(tally.longest, std::min(state.carried, kLineCapacity));
  }
  return tally;
}

LineTally LineSource::TallyRemainingLines(LineMarks* marks,
                                          std::int64_t lines_before,
                                          ByteInspector* inspector) {
  LineTally tally;
  if (inspector != nullptr) inspector->Prepare(1);
  if (end_of_data_ || !status_.ok()) return tally;
  internal::LineTallyState state;
  while ((next_ < limit_ || Fill()) && !TallyBuffer(state, inspector)) {
    // The line open at the buffer's end began `carried` bytes before it.
    if (marks != nullptr) {
      marks->Note(lines_before + state.count,
                  buffer_offset_ + limit_ - state.carried);
    }
  }
  return FinishedTally(state);
}

bool LineSource::StartAt(std::uint64_t offset) {
  if (offset == 0) return true;
  // The byte before the mark must end a line, and an LF after a CR there
  // belongs to that line end. Where no line begins there, the source goes
  // back to its first byte; a failure to get there stays in status().
  if (!status_.ok() || !bytes_.Seek(offset - 1).ok()) {
    static_cast<void>(Rewind());
    return false;
  }
  buffer_offset_ = offset - 1;
  next_ = limit_ = 0;
  if (!Fill() || limit_ < 2 ||
      (buffer_[0] != kCarriageReturn && buffer_[0] != kLineFeed)) {
    static_cast<void>(Rewind());
    return false;
  }
  next_ = buffer_[0] == kCarriageReturn && buffer_[1] == kLineFeed ? 2 : 1;
  return true;
}

std::int64_t LineSource::SkipLines(std::int64_t count) {
  // The rest of each buffer is tallied on a trial copy of the state, and
  // taken whole while it ends fewer lines than are left to skip.
  internal::LineTallyState state;
  bool more = true;
  while (state.count < count && (more = next_ < limit_ || Fill())) {
    internal::LineTallyState trial = state;
    const std::size_t rest = limit_ - next_;
    const std::size_t used = internal::TallyLines(buffer_.data() + next_, rest,
                                                  kLineCapacity + 1, trial);
    if (used < rest || trial.count >= count) break;
    state = trial;
    next_ = limit_;
  }
  // A last line without a line end ends with the data.
  if (!more && state.carried > 0) return std::min(state.count + 1, count);
  // What is left goes line by line: the rest of a line that began in an
  // earlier buffer is one line, and an LF after a CR that ended the buffer
  // before belongs to that CR's line end.
  if (state.after_carriage_return && state.carried == 0) {
    SkipLineFeedAfterCarriageReturn();
  }
  std::int64_t skipped = state.count;
  LineText spill;
  while (skipped < count && !AtEnd()) {
    NextLine(spill);
    ++skipped;
  }
  return skipped;
}

bool LineSource::TallyBuffer(internal::LineTallyState& state,
                             ByteInspector* inspector) {
  const std::size_t used = internal::TallyLines(
      buffer_.data() + next_, limit_ - next_, kLineCapacity + 1, state);
  if (inspector != nullptr) {
    inspector->Inspect(0, std::string_view(buffer_.data() + next_, used));
  }
  next_ += used;
  if (next_ < limit_) {
    // A 0x1A ends the data; it stays unconsumed, as ReadLine leaves it.
    end_of_data_ = ended_at_end_byte_ = true;
    return true;
  }
  return false;
}

// The two spills the readers use.
template std::string_view LineSource::Next(LineText&, std::string_view*);
template std::string_view LineSource::Next(WholeLine&, std::string_view*);

}  // namespace textreel
