#include "converter/change_list.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "converter/internal/byte_compare.h"
#include "converter/internal/decimal.h"
#include "converter/internal/position_entries.h"

namespace textreel {

namespace {

// The byte the character stream carries for a cell's new byte. The player
// turns the marker back into a backslash; a double quote would end the
// page's string, so it is shown as an apostrophe.
char StreamByte(char new_byte) {
  if (new_byte == '\\') return kBackslashMarker;
  if (new_byte == '"') return '\'';
  return new_byte;
}

constexpr std::array<char, kLineCapacity> MakeBlanks() {
  std::array<char, kLineCapacity> blanks{};
  for (char& blank : blanks) blank = ' ';
  return blanks;
}

// As many blanks as the widest row, to compare a row's padding with.
constexpr std::array<char, kLineCapacity> kBlanks = MakeBlanks();

static_assert((kLineCapacity + 1) * (FrameStore::kRows - 1) + kLineCapacity -
                      1 <=
                  internal::kLargestCellIndex,
              "every cell index has its entry in the table");

// row.Assign(text), as one quick copy.
void StoreRow(LineText& row, std::string_view text) {
  const std::size_t size = std::min(text.size(), row.capacity());
  internal::CopyBytes(row.data(), text.data(), size);
  row.SetSize(size);
}

}  // namespace

ChangeList::ChangeList() {
  // AppendEntry writes a few bytes past an entry's end, so that room stays
  // free past the limit too.
  position_.Reserve(kPositionStreamLimit + internal::kPositionEntryRoom);
  character_.Reserve(kCharacterStreamLimit);
}

void ChangeList::BeginChangeList(FrameStore& frame_store, int lines_per_frame,
                                 int frame_width, EncodingMode mode,
                                 StreamLimits limits) {
  frame_store_ = &frame_store;
  lines_per_frame_ = lines_per_frame;
  frame_width_ = frame_width;
  mode_ = mode;
  limits_ = limits;
  position_.Assign(kFrameSeparator);
  character_.Assign(kFrameSeparator);
  frame_position_start_ = position_.size();
  frame_character_start_ = character_.size();
  frame_overflowed_ = false;
  full_ = false;
  frames_kept_ = 0;
  row_entries_.fill(RowEntries{});
}

bool ChangeList::Fits(std::size_t position_bytes,
                      std::size_t character_bytes) const {
  if (limits_ == StreamLimits::kLifted) return true;
  // One byte of each stream stays free for the closing pair.
  return position_.size() + position_bytes < kPositionStreamLimit &&
         character_.size() + character_bytes < kCharacterStreamLimit;
}

void ChangeList::AppendEntry(std::size_t cell_index, char new_byte) {
  if (frame_overflowed_) return;
  // The entry is written where it would stand in the stream, and taken in
  // only if it fits.
  const std::size_t length = internal::WritePositionEntry(
      cell_index, position_.Room(internal::kPositionEntryRoom));
  if (!Fits(length, 1)) {
    frame_overflowed_ = true;
    return;
  }
  position_.Advance(length);
  character_.Push(StreamByte(new_byte));
}

void ChangeList::EncodeRow(int row, std::string_view row_text) {
  if (full_) return;
  RecordRow(row, row_text, row_text.size());
}

bool ChangeList::EncodeLine(int row, std::string_view line) {
  if (full_) return false;
  const auto width = static_cast<std::size_t>(frame_width_);
  RecordRow(row, line.substr(0, width), width);
  return row_entries_[static_cast<std::size_t>(row - 1)].valid;
}

bool ChangeList::RepeatEntries(int row) {
  if (full_) return true;
  RowEntries& entries = row_entries_[static_cast<std::size_t>(row - 1)];
  if (!entries.valid) return false;
  if (entries.character_size == 0 || frame_overflowed_) return true;
  if (!Fits(entries.position_size, entries.character_size)) {
    frame_overflowed_ = true;
    return true;
  }
  const std::size_t position_from = entries.position_start;
  const std::size_t character_from = entries.character_start;
  // The copies become the row's last entries.
  entries.position_start = position_.size();
  entries.character_start = character_.size();
  position_.AppendEarlierBytes(position_from, entries.position_size);
  character_.AppendEarlierBytes(character_from, entries.character_size);
  return true;
}

bool ChangeList::RowFitsWhole(std::size_t cells, std::size_t last_index) {
  // Each entry is a comma and at most five digits; the exact count of the
  // digits does not matter here, as a row that might not fit goes entry by
  // entry.
  static_assert(internal::kLargestCellIndex < 100000);
  const std::size_t position_bytes = cells * 6;
  if (last_index > internal::kLargestCellIndex) return false;
  if (limits_ == StreamLimits::kLifted) {
    // The room past the entries is for the eight-byte copy of the last.
    position_.Reserve(position_.size() + position_bytes +
                      internal::kPositionEntryRoom);
    character_.Reserve(character_.size() + cells);
    return true;
  }
  return Fits(position_bytes, cells);
}

namespace {

// Calls visit(column, new_byte) for every changed cell of a row whose text
// is `line` followed by blanks up to `width` (line.size() <= width), in
// column order: where the text differs from `reference`, and every column
// past the end of `reference`. The text is never put together.
template <typename Visit>
void ForEachChangedCell(std::string_view line, std::size_t width,
                        std::string_view reference, Visit&& visit) {
  const std::size_t compared = std::min(line.size(), reference.size());
  internal::ForEachDifference(
      line.data(), reference.data(), compared,
      [&](std::size_t column) { visit(column, line[column]); });
  // The blanks that pad the line, where the reference has cells.
  const std::size_t padded = std::min(width, reference.size());
  if (line.size() < padded) {
    internal::ForEachDifference(
        kBlanks.data(), reference.data() + line.size(), padded - line.size(),
        [&](std::size_t offset) { visit(line.size() + offset, ' '); });
  }
  for (std::size_t column = padded; column < width; ++column) {
    visit(column, column < line.size() ? line[column] : ' ');
  }
}

}  // namespace

void ChangeList::RecordRow(int row, std::string_view line, std::size_t width) {
  FrameStore::Row& stored = frame_store_->row(row);
  const std::string_view reference = stored.view();
  const std::size_t row_start = static_cast<std::size_t>(frame_width_ + 1) *
                                static_cast<std::size_t>(row - 1);
  RowEntries& entries = row_entries_[static_cast<std::size_t>(row - 1)];
  entries = RowEntries{};
  bool changed = false;
  if (width == 0) {
    // A row without cells.
    entries.valid = true;
  } else if (!frame_overflowed_ && RowFitsWhole(width, row_start + width - 1)) {
    // Every cell of the row could change and the frame would still fit, so
    // the entries are written straight into the streams, without asking
    // for room entry by entry.
    char* const position_begin = position_.Room(0);
    char* const character_begin = character_.Room(0);
    char* position = position_begin;
    char* character = character_begin;
    ForEachChangedCell(
        line, width, reference, [&](std::size_t column, char new_byte) {
          position +=
              internal::WritePositionEntry(row_start + column, position);
          *character++ = StreamByte(new_byte);
        });
    const auto position_size =
        static_cast<std::size_t>(position - position_begin);
    const auto character_size =
        static_cast<std::size_t>(character - character_begin);
    entries = {position_.size(), position_size, character_.size(),
               character_size, true};
    position_.Advance(position_size);
    character_.Advance(character_size);
    changed = character_size != 0;
  } else {
    // Near the limits: entry by entry, up to the one that does not fit.
    ForEachChangedCell(line, width, reference,
                       [&](std::size_t column, char new_byte) {
                         AppendEntry(row_start + column, new_byte);
                         changed = true;
                       });
  }
  if (mode_ == EncodingMode::kDelta) {
    if (changed || reference.size() != width) {
      StoreRow(stored, line);
      PadToWidth(stored, width);
    }
    // FrameStore now holds the row text, so the same line again changes
    // no cell.
    entries = {0, 0, 0, 0, true};
  }
}

void ChangeList::AppendHeldFrameEntry() {
  for (int row = 1; row <= lines_per_frame_; ++row) {
    const std::string_view cells = frame_store_->row(row).view().substr(
        0, static_cast<std::size_t>(frame_width_));
    for (std::size_t column = 0; column < cells.size(); ++column) {
      const char byte = cells[column];
      if (byte != kFrameSeparator && byte != kBackslashMarker) {
        AppendEntry(static_cast<std::size_t>(frame_width_ + 1) *
                            static_cast<std::size_t>(row - 1) +
                        column,
                    byte);
        return;
      }
    }
  }
}

void ChangeList::EndFrame(std::int64_t frame_number) {
  if (full_) return;
  if (frame_number > 1) {
    if (position_.size() == frame_position_start_) AppendHeldFrameEntry();
    if (frame_overflowed_ || !Fits(1, 1)) {
      // The frame does not fit whole: drop it and stop here, so the streams
      // stay paired and keep room for their closing pair.
      position_.Truncate(frame_position_start_);
      character_.Truncate(frame_character_start_);
      full_ = true;
      return;
    }
    position_.Push(',');
    character_.Push(kFrameSeparator);
  } else {
    // Frame 1 is the first frame itself and adds nothing. Should its cells
    // differ all the same (the file has changed since the survey), they are
    // dropped: no separator would close them.
    position_.Truncate(frame_position_start_);
    character_.Truncate(frame_character_start_);
    frame_overflowed_ = false;
    // Entries noted in frame 1 are gone with it.
    for (RowEntries& entries : row_entries_) {
      if (entries.character_size > 0) entries.valid = false;
    }
  }
  frames_kept_ = frame_number;
  frame_position_start_ = position_.size();
  frame_character_start_ = character_.size();
}

void ChangeList::EndChangeList() {
  position_.Push(',');
  character_.Push(kFrameSeparator);
}

}  // namespace textreel
