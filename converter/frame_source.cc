#include "converter/frame_source.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <vector>

#include "converter/internal/byte_compare.h"
#include "converter/internal/line_tally.h"
#include "converter/internal/stop_marks.h"
#include "converter/internal/workers.h"

namespace textreel {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1A';

}  // namespace

Status FrameSource::Open(std::string_view path) {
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

Status FrameSource::Rewind() {
  buffer_offset_ = 0;
  next_ = limit_ = 0;
  end_of_data_ = false;
  ended_at_end_byte_ = false;
  status_ =
      open_ ? bytes_.Rewind()
            : Status::Failure("cannot read frame file", path_.view(), EBADF);
  return status_;
}

void FrameSource::Close() {
  if (open_) bytes_.Close();
  open_ = false;
}

bool FrameSource::Fill() {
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

std::size_t FrameSource::FindStop(std::size_t from) const {
  return from +
         internal::FindStopByte(buffer_.data() + from, buffer_.data() + limit_);
}

bool FrameSource::AtEndOfBuffer() {
  if (end_of_data_ || !status_.ok()) return true;
  if (next_ == limit_ && !Fill()) return true;
  if (buffer_[next_] == kEndOfFile) end_of_data_ = ended_at_end_byte_ = true;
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
    if (stop < limit_ &&
        (buffer_[stop] != kCarriageReturn || stop + 1 < limit_)) {
      const std::string_view line(begin, std::min(length, kLineCapacity));
      last_line_cut_ = length > kLineCapacity;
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

void FrameSource::ReadLine(LineText& line) {
  const std::string_view text = NextLine(line);
  if (text.data() != line.data()) line.Assign(text);
}

void FrameSource::ReadLineAcrossReads(LineText& line) {
  line.Clear();
  last_line_cut_ = false;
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

namespace {

// The tally of lines that `state` holds at the end of the data: a last line
// without a line end, or one that a failed read cut short, counts too.
FrameSource::LineTally FinishedTally(const internal::LineTallyState& state) {
  FrameSource::LineTally tally;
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

}  // namespace

FrameSource::LineTally FrameSource::TallyRemainingLines(
    LineMarks* marks, std::int64_t lines_before) {
  LineTally tally;
  if (end_of_data_ || !status_.ok()) return tally;
  internal::LineTallyState state;
  while ((next_ < limit_ || Fill()) && !TallyBuffer(state)) {
    // The line open at the buffer's end began `carried` bytes before it.
    if (marks != nullptr) {
      marks->Note(lines_before + state.count,
                  buffer_offset_ + limit_ - state.carried);
    }
  }
  return FinishedTally(state);
}

bool FrameSource::StartAt(std::uint64_t offset) {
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

std::int64_t FrameSource::SkipLines(std::int64_t count) {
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

bool FrameSource::TallyBuffer(internal::LineTallyState& state) {
  const std::size_t used = internal::TallyLines(
      buffer_.data() + next_, limit_ - next_, kLineCapacity + 1, state);
  next_ += used;
  if (next_ < limit_) {
    // A 0x1A ends the data; it stays unconsumed, as ReadLine leaves it.
    end_of_data_ = ended_at_end_byte_ = true;
    return true;
  }
  return false;
}

namespace {

// Reads at most `lines_per_frame` lines into FrameStore rows 1, 2, ... as
// they are, unpadded; a row for which the file has no line keeps what it
// held. Returns how many lines it read and the longest.
SurveyResult ReadFirstFrame(FrameSource& source, int lines_per_frame,
                            FrameStore& frame_store) {
  SurveyResult result;
  LineText spill;
  while (result.line_count < lines_per_frame && !source.AtEnd()) {
    ++result.line_count;
    const std::string_view line = source.NextLine(spill);
    result.frame_width =
        std::max(result.frame_width, static_cast<int>(line.size()));
    if (source.last_line_cut() && result.cut_lines++ == 0) {
      result.first_cut_line = result.line_count;
    }
    frame_store.row(static_cast<int>(result.line_count)).Assign(line);
  }
  return result;
}

// The first frame's survey with the tally of the lines after it, and the
// first frame's rows padded to the width found.
SurveyResult AddTally(SurveyResult result, const FrameSource::LineTally& rest,
                      int lines_per_frame, FrameStore& frame_store) {
  result.line_count += rest.count;
  result.frame_width =
      std::max(result.frame_width, static_cast<int>(rest.longest));
  if (rest.cut > 0) {
    if (result.cut_lines == 0) {
      result.first_cut_line = result.line_count - rest.count + rest.first_cut;
    }
    result.cut_lines += rest.cut;
  }
  for (int k = 1; k <= lines_per_frame; ++k) {
    PadToWidth(frame_store.row(k),
               static_cast<std::size_t>(result.frame_width));
  }
  return result;
}

// One part of a survey in parts: its lines' tally and marks, the marks'
// lines counted from the part's start.
struct PartTally {
  internal::LineTallyState state;
  LineMarks marks;
  bool ended_at_end_byte = false;
  int error_number = 0;
};

// Tallies the whole lines from `begin`, a line's start, to `end`, or to
// the end of the data for the last part, noting a mark every
// kMarkSpacing bytes.
constexpr std::size_t kMarkSpacing = 32 * 1024;

void TallyPart(ByteSource& bytes, std::uint64_t begin, std::uint64_t end,
               bool last, PartTally& part) {
  std::vector<char> buffer(std::size_t{128} << 10);
  if (!bytes.Seek(begin).ok()) {
    part.error_number = EIO;
    return;
  }
  for (std::uint64_t at = begin; last || at < end;) {
    const std::size_t wanted =
        last ? buffer.size()
             : static_cast<std::size_t>(
                   std::min<std::uint64_t>(buffer.size(), end - at));
    const ReadResult read = bytes.Read(buffer.data(), wanted);
    if (read.error_number != 0) {
      part.error_number = read.error_number;
      return;
    }
    if (read.size == 0) return;
    // In slices, each followed by a mark, so that a later reader begins
    // at most a slice before the line it needs.
    for (std::size_t done = 0; done < read.size;) {
      const std::size_t slice = std::min(kMarkSpacing, read.size - done);
      const std::size_t used = internal::TallyLines(
          buffer.data() + done, slice, kLineCapacity + 1, part.state);
      if (used < slice) {
        part.ended_at_end_byte = true;
        return;
      }
      done += slice;
      part.marks.Note(part.state.count, at + done - part.state.carried);
    }
    at += read.size;
  }
}

// The first line start at or after `at` (which is past the file's first
// byte): just after a line end, an LF after a CR counted with the CR. The
// file's size when the data ends first.
std::uint64_t LineStartFrom(ByteSource& bytes, std::uint64_t at,
                            std::uint64_t size) {
  char window[4096];
  std::uint64_t position = at - 1;
  if (!bytes.Seek(position).ok()) return size;
  bool after_carriage_return = false;
  for (;;) {
    const ReadResult read = bytes.Read(window, sizeof window);
    if (read.error_number != 0 || read.size == 0) return size;
    for (std::size_t i = 0; i < read.size; ++i, ++position) {
      const char byte = window[i];
      if (after_carriage_return)
        return byte == kLineFeed ? position + 1 : position;
      if (byte == kEndOfFile) return size;
      if (byte == kLineFeed) return position + 1;
      after_carriage_return = byte == kCarriageReturn;
    }
  }
}

}  // namespace

SurveyResult SurveyPassInParts(FrameSource& source, int lines_per_frame,
                               FrameStore& frame_store, LineMarks& marks,
                               internal::Workers& workers,
                               bool& ended_at_end_byte, int& error_number,
                               std::uint64_t least_bytes_a_part) {
  const std::uint64_t size = source.byte_source().KnownSize();
  SurveyResult result = ReadFirstFrame(source, lines_per_frame, frame_store);
  const std::uint64_t begin = source.offset();
  const std::uint64_t rest = size > begin ? size - begin : 0;
  const auto parts = static_cast<int>(std::min<std::uint64_t>(
      workers.size(), rest / std::max<std::uint64_t>(least_bytes_a_part, 1)));
  // Where the parts begin: the first where the first frame ends, the
  // others at the line starts after even shares of the rest.
  std::vector<std::unique_ptr<ByteSource>> sources;
  std::vector<std::uint64_t> starts = {begin};
  for (int k = 1; k < parts && source.status().ok() && !source.AtEnd(); ++k) {
    std::unique_ptr<ByteSource> bytes = source.byte_source().Another();
    if (bytes == nullptr) break;
    const std::uint64_t start =
        LineStartFrom(*bytes,
                      begin + rest * static_cast<std::uint64_t>(k) /
                                  static_cast<std::uint64_t>(parts),
                      size);
    if (start <= starts.back() || start >= size) break;
    starts.push_back(start);
    sources.push_back(std::move(bytes));
  }
  if (sources.empty()) {
    const FrameSource::LineTally tally =
        source.TallyRemainingLines(&marks, result.line_count);
    ended_at_end_byte = source.ended_at_end_byte();
    return AddTally(result, tally, lines_per_frame, frame_store);
  }
  // Part 0 is read through a source of its own too, so that the survey's
  // source only rewinds.
  std::unique_ptr<ByteSource> first = source.byte_source().Another();
  if (first == nullptr) {
    error_number = EIO;
    return result;
  }
  sources.insert(sources.begin(), std::move(first));
  std::vector<std::unique_ptr<PartTally>> tallies;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    tallies.push_back(std::make_unique_for_overwrite<PartTally>());
  }
  workers.Run(starts.size(), [&](std::size_t k) {
    const bool last = k + 1 == starts.size();
    TallyPart(*sources[k], starts[k], last ? size : starts[k + 1], last,
              *tallies[k]);
  });

  // The parts in order, up to the one where the data ends, as one state:
  // each part holds whole lines, so only the last can end in an open line.
  internal::LineTallyState joined;
  ended_at_end_byte = false;
  for (const std::unique_ptr<PartTally>& part : tallies) {
    if (part->error_number != 0) {
      error_number = part->error_number;
      return result;
    }
    const std::int64_t lines_before = result.line_count + joined.count;
    part->marks.ForEach([&](const LineMarks::Mark& mark) {
      marks.Note(lines_before + mark.line, mark.offset);
    });
    if (part->state.at_cap > 0 && joined.at_cap == 0) {
      joined.first_at_cap = joined.count + part->state.first_at_cap;
    }
    joined.at_cap += part->state.at_cap;
    joined.count += part->state.count;
    joined.longest = std::max(joined.longest, part->state.longest);
    joined.carried = part->state.carried;
    if (part->ended_at_end_byte) {
      ended_at_end_byte = true;
      break;
    }
  }
  return AddTally(result, FinishedTally(joined), lines_per_frame, frame_store);
}

SurveyResult SurveyPass(FrameSource& source, int lines_per_frame,
                        FrameStore& frame_store, LineMarks* marks) {
  SurveyResult result = ReadFirstFrame(source, lines_per_frame, frame_store);
  // The lines after the first frame only count, and only their length
  // matters.
  const FrameSource::LineTally rest =
      source.TallyRemainingLines(marks, result.line_count);
  return AddTally(result, rest, lines_per_frame, frame_store);
}

}  // namespace textreel
