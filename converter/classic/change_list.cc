#include "converter/classic/change_list.h"

#include <algorithm>
#include <array>

#include "converter/classic/internal/position_entries.h"
#include "converter/classic/page_writer.h"

namespace textreel {

namespace {

// The byte the character stream carries for a cell's byte. The player
// turns the marker back into a backslash; a double quote would end the
// page's string, so it is shown as an apostrophe.
constexpr std::array<char, 256> MakeStreamBytes() {
  std::array<char, 256> bytes{};
  for (std::size_t b = 0; b < bytes.size(); ++b) {
    bytes[b] = static_cast<char>(b);
  }
  bytes[static_cast<unsigned char>('\\')] = kBackslashMarker;
  bytes[static_cast<unsigned char>('"')] = '\'';
  bytes[static_cast<unsigned char>(kFrameSeparator)] = kSeparatorByteStandIn;
  bytes[static_cast<unsigned char>(kBackslashMarker)] = kMarkerByteStandIn;
  return bytes;
}

constexpr std::array<char, 256> kStreamBytes = MakeStreamBytes();

char StreamByte(char byte) {
  return kStreamBytes[static_cast<unsigned char>(byte)];
}

static_assert((kLineCapacity + 1) * (FrameStore::kRows - 1) + kLineCapacity -
                      1 <=
                  internal::kLargestCellIndex,
              "every cell index has its entry in the table");

}  // namespace

ChangeList::ChangeList() {
  // An entry is written with a few bytes to spare past its end, so that
  // room stays free past the limit too.
  position_.Reserve(kPositionStreamLimit + internal::kPositionEntryRoom);
  character_.Reserve(kCharacterStreamLimit);
}

void ChangeList::BeginReel(const ReelStart& start) {
  width_ = start.width;
  mode_ = start.mode;
  position_.Assign(kFrameSeparator);
  character_.Assign(kFrameSeparator);
  frame_position_start_ = position_.size();
  frame_character_start_ = character_.size();
  frame_overflowed_ = false;
  full_ = false;
  frames_kept_ = 0;
  ticks_kept_ = 0;
  row_entries_.fill(RowEntries{});
  later_reels_.clear();
  positions_sent_ = 0;
  // The opening separators, which the meter counts from the start.
  positions_told_ = characters_told_ = 1;
}

void ChangeList::TellMeter() {
  if (meter_ == nullptr) return;
  const std::uint64_t positions = positions_sent_ + position_.size();
  const std::uint64_t characters = character_.size();
  // A frame dropped once the meter passed takes bytes back that were told.
  meter_->Add(
      positions > positions_told_ ? positions - positions_told_ : 0,
      characters > characters_told_ ? characters - characters_told_ : 0);
  positions_told_ = positions;
  characters_told_ = characters;
}

bool ChangeList::MeterPassed() {
  if (meter_ == nullptr) return false;
  if (positions_sent_ + position_.size() + character_.size() >=
      positions_told_ + characters_told_ + kMeterStep) {
    TellMeter();
  }
  return meter_->passed();
}

bool ChangeList::Fits(std::size_t position_bytes,
                      std::size_t character_bytes) const {
  if (limits_ == StreamLimits::kLifted) return true;
  // One byte of each stream stays free for the closing pair.
  return position_.size() + position_bytes < kPositionStreamLimit &&
         character_.size() + character_bytes < kCharacterStreamLimit;
}

void ChangeList::AppendEntry(std::size_t cell_index, char byte) {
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
  character_.Push(StreamByte(byte));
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

bool ChangeList::AppendCopy(std::size_t position_from,
                            std::size_t position_size,
                            std::size_t character_from,
                            std::size_t character_size) {
  if (!Fits(position_size, character_size)) return false;
  position_.AppendEarlierBytes(position_from, position_size);
  character_.AppendEarlierBytes(character_from, character_size);
  return true;
}

bool ChangeList::RepeatEntries(RowEntries& entries) {
  const std::size_t position_at = position_.size();
  const std::size_t character_at = character_.size();
  if (!entries.valid ||
      !AppendCopy(entries.position_start, entries.position_size,
                  entries.character_start, entries.character_size)) {
    return false;
  }
  // The copies become the row's last entries.
  entries.position_start = position_at;
  entries.character_start = character_at;
  return true;
}

void ChangeList::ChangeRow(int row, std::span<const CellChange> changes,
                           RowRepeat repeat) {
  if (full_ || frame_overflowed_ || changes.empty()) return;
  RowEntries& entries = row_entries_[static_cast<std::size_t>(row - 1)];
  if (repeat == RowRepeat::kSameAsLastTime && RepeatEntries(entries)) return;
  entries.valid = false;
  const std::size_t row_start = CellIndex(row, 0);
  if (RowFitsWhole(changes.size(), row_start + changes.back().column)) {
    // The whole row fits, so its entries are written straight into the
    // streams, without asking for room entry by entry.
    char* const position_begin = position_.Room(0);
    char* position = position_begin;
    char* character = character_.Room(0);
    for (const CellChange& change : changes) {
      position +=
          internal::WritePositionEntry(row_start + change.column, position);
      *character++ = StreamByte(change.cell.byte);
    }
    const auto position_size =
        static_cast<std::size_t>(position - position_begin);
    entries = {position_.size(), position_size, character_.size(),
               changes.size(), true};
    position_.Advance(position_size);
    character_.Advance(changes.size());
    return;
  }
  // Near the limits: entry by entry, up to the one that does not fit.
  for (const CellChange& change : changes) {
    AppendEntry(row_start + change.column, change.cell.byte);
  }
}

void ChangeList::AppendHeldFrameEntry(std::span<const LineText> frame) {
  // A frame without cells has nothing to hold it.
  if (width_ == 0 || frame.empty()) return;
  // The first cell that goes into the stream as its own byte, so that a
  // page without 0xA7 or 0xE4 among its changes needs no stand-in; failing
  // that, the first cell.
  for (int row = 1; row <= static_cast<int>(frame.size()); ++row) {
    const std::string_view cells =
        frame[static_cast<std::size_t>(row - 1)].view();
    for (std::size_t column = 0; column < cells.size(); ++column) {
      const char byte = cells[column];
      if (byte != kFrameSeparator && byte != kBackslashMarker) {
        AppendEntry(CellIndex(row, column), byte);
        return;
      }
    }
  }
  AppendEntry(0, frame[0][0]);
}

void ChangeList::CloseTick() {
  if (frame_overflowed_ || !Fits(1, 1)) {
    frame_overflowed_ = true;
    return;
  }
  position_.Push(',');
  character_.Push(kFrameSeparator);
}

void ChangeList::EndFrame(const FrameEnd& end) {
  if (full_) return;
  // Frame 1 is the first frame itself: its first tick is the separator
  // that opens the streams.
  const std::size_t position_entries = position_.size() - frame_position_start_;
  const std::size_t character_entries =
      character_.size() - frame_character_start_;
  if (end.number > 1) {
    if (!end.changed) AppendHeldFrameEntry(end.reference);
    CloseTick();
  }
  const bool repeat_entries = mode_ == EncodingMode::kKeyFrame &&
                              end.number > 1 && character_entries > 0;
  for (int tick = 2; tick <= end.duration && !frame_overflowed_; ++tick) {
    if (!repeat_entries) {
      AppendHeldFrameEntry(end.reference);
    } else if (!AppendCopy(frame_position_start_, position_entries,
                           frame_character_start_, character_entries)) {
      frame_overflowed_ = true;
    }
    CloseTick();
    // A frame of many ticks can pass what the page may hold by itself.
    if (MeterPassed()) frame_overflowed_ = true;
  }
  if (frame_overflowed_) {
    // The frame does not fit whole: drop it and stop here, so the streams
    // stay paired and keep room for their closing pair.
    position_.Truncate(frame_position_start_);
    character_.Truncate(frame_character_start_);
    full_ = true;
    // Frame 1 is the page's first frame whatever its ticks: alone on the
    // page, it shows for as long as the page plays.
    if (end.number == 1) {
      frames_kept_ = 1;
      ticks_kept_ = 1;
    }
    return;
  }
  frames_kept_ = end.number;
  ticks_kept_ += std::max(end.duration, 1);
  if (outlet_ != nullptr && position_.size() > positions_held_) {
    SendPositions();
  }
  if (MeterPassed()) full_ = true;
  frame_position_start_ = position_.size();
  frame_character_start_ = character_.size();
}

void ChangeList::SendPositions() {
  positions_sent_ += position_.size();
  if (position_.size() > 0) outlet_->Take(position_.view());
  position_.Truncate(0);
  for (RowEntries& entries : row_entries_) entries.valid = false;
}

void ChangeList::AppendReel(std::unique_ptr<ChangeList> later) {
  frames_kept_ += later->frames_kept_ - 1;
  ticks_kept_ += later->ticks_kept_ - 1;
  if (outlet_ != nullptr) {
    SendPositions();
    outlet_->Take(later->position_stream().substr(1));
    // Its piece stays the opening separator alone, which a piece leaves
    // out.
    later->position_.Free();
    later->position_.Push(kFrameSeparator);
  }
  later_reels_.push_back(std::move(later));
}

void ChangeList::EndReel() {
  // The closing pair ends the last piece, or goes to the outlet after
  // all the positions before it.
  ChangeList& last = later_reels_.empty() ? *this : *later_reels_.back();
  last.character_.Push(kFrameSeparator);
  if (outlet_ == nullptr) {
    last.position_.Push(',');
    return;
  }
  position_.Push(',');
  SendPositions();
}

std::uint64_t StreamPieces::size() const {
  std::uint64_t size = 0;
  ForEach([&](std::string_view piece) { size += piece.size(); });
  return size;
}

}  // namespace textreel
