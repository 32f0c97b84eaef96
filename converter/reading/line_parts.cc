#include "converter/reading/line_parts.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>
#include <vector>

#include "converter/internal/line_tally.h"

namespace textreel {

namespace {

constexpr char kCarriageReturn = '\r';
constexpr char kLineFeed = '\n';
constexpr char kEndOfFile = '\x1A';

// One part: its lines' tally and marks, the marks' lines counted from the
// part's start.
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
               bool last, std::size_t index, ByteInspector* inspector,
               PartTally& part) {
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
      if (inspector != nullptr) {
        inspector->Inspect(index, std::string_view(buffer.data() + done, used));
      }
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

RestOfLines TallyRestOfLines(LineSource& source, std::int64_t lines_before,
                             LineMarks& marks, internal::Workers* workers,
                             ByteInspector* inspector,
                             std::uint64_t least_bytes_a_part) {
  RestOfLines result;
  const std::uint64_t size = source.byte_source().KnownSize();
  const std::uint64_t begin = source.offset();
  const std::uint64_t rest = size > begin ? size - begin : 0;
  const auto parts = static_cast<int>(std::min<std::uint64_t>(
      workers != nullptr ? workers->size() : 1,
      rest / std::max<std::uint64_t>(least_bytes_a_part, 1)));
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
    result.lines = source.TallyRemainingLines(&marks, lines_before, inspector);
    result.ended_at_end_byte = source.ended_at_end_byte();
    return result;
  }
  // The first part is read through a source of its own too, so that the
  // survey's source only rewinds.
  std::unique_ptr<ByteSource> first = source.byte_source().Another();
  if (first == nullptr) {
    result.error_number = EIO;
    return result;
  }
  sources.insert(sources.begin(), std::move(first));
  std::vector<std::unique_ptr<PartTally>> tallies;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    tallies.push_back(std::make_unique_for_overwrite<PartTally>());
  }
  if (inspector != nullptr) inspector->Prepare(starts.size());
  workers->Run(starts.size(), [&](std::size_t k) {
    const bool last = k + 1 == starts.size();
    TallyPart(*sources[k], starts[k], last ? size : starts[k + 1], last, k,
              inspector, *tallies[k]);
  });

  // The parts in order, up to the one where the data ends, as one state:
  // each part holds whole lines, so only the last can end in an open line.
  internal::LineTallyState joined;
  for (const std::unique_ptr<PartTally>& part : tallies) {
    if (part->error_number != 0) {
      result.error_number = part->error_number;
      return result;
    }
    const std::int64_t lines_ahead = lines_before + joined.count;
    part->marks.ForEach([&](const LineMarks::Mark& mark) {
      marks.Note(lines_ahead + mark.line, mark.offset);
    });
    if (part->state.at_cap > 0 && joined.at_cap == 0) {
      joined.first_at_cap = joined.count + part->state.first_at_cap;
    }
    joined.at_cap += part->state.at_cap;
    joined.count += part->state.count;
    joined.longest = std::max(joined.longest, part->state.longest);
    joined.carried = part->state.carried;
    result.parts = static_cast<std::size_t>(&part - tallies.data()) + 1;
    if (part->ended_at_end_byte) {
      result.ended_at_end_byte = true;
      break;
    }
  }
  result.lines = LineSource::FinishedTally(joined);
  return result;
}

}  // namespace textreel
