// The classic page's change streams: the writer that spells a reel as the
// position stream (the page's `Repla`) and the character stream (`Replb`).
//
// Both streams begin with the frame separator 0xA7; every frame from the
// second on adds one entry per changed cell, a comma and a cell index in
// the one stream and the cell's byte in the other, and a closing entry;
// one more pair closes the list, so the character stream always ends with
// two separators, which the player takes for the end of the animation.
// Under capped limits the streams keep within 28000 and 8000 bytes by
// dropping the frames that do not fit. Writing the streams into the page
// is page_writer.h's business.

#ifndef TEXTREEL_CONVERTER_CLASSIC_CHANGE_LIST_H_
#define TEXTREEL_CONVERTER_CLASSIC_CHANGE_LIST_H_

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "converter/classic/cell.h"
#include "converter/classic/reel_events.h"
#include "converter/internal/byte_stream.h"
#include "converter/settings.h"

namespace textreel {

inline constexpr char kFrameSeparator = '\xA7';
inline constexpr char kBackslashMarker = '\xE4';
inline constexpr std::size_t kPositionStreamLimit = 28000;
inline constexpr std::size_t kCharacterStreamLimit = 8000;

// A cell that holds 0xA7 or 0xE4 itself cannot go into the character
// stream as that byte, which the player would take for a separator or a
// marker. It goes in as a stand-in, a byte no cell can hold: CR and LF end
// a line of the frame file, so no frame has either. The page writer sees a
// stand-in and spells the page so that content and separators stay apart.
inline constexpr char kSeparatorByteStandIn = '\r';
inline constexpr char kMarkerByteStandIn = '\n';

// The characters of the page's two change streams as a run's change lists
// make them, counted together by the lists of a run on threads, so that a
// run whose page passes what a browser plays stops where it passes it
// instead of making the rest. Counts the strings' characters, one a byte of
// the streams; how the page spells them is the page writer's.
class StreamMeter {
 public:
  // Past `most` characters in either stream the page is too long. Each
  // stream's opening separator and its share of the closing pair are
  // counted from the start.
  explicit StreamMeter(std::uint64_t most) : most_(most) {}

  // Adds what a list made since it last told.
  void Add(std::uint64_t positions, std::uint64_t characters) {
    const std::uint64_t position_total =
        positions_.fetch_add(positions, std::memory_order_relaxed) + positions;
    const std::uint64_t character_total =
        characters_.fetch_add(characters, std::memory_order_relaxed) +
        characters;
    if (position_total > most_ || character_total > most_) {
      passed_.store(true, std::memory_order_relaxed);
    }
  }
  bool passed() const { return passed_.load(std::memory_order_relaxed); }

 private:
  const std::uint64_t most_;
  std::atomic<std::uint64_t> positions_ = 2;
  std::atomic<std::uint64_t> characters_ = 2;
  std::atomic<bool> passed_ = false;
};

class ChangeList;
// The page being written as its run goes (page_writer.h), where a change
// list with lifted limits sends its position stream as it is made, so that
// a long one is never held whole: the position stream comes before the
// character stream on the page.
class PageInProgress;

// One of the change streams as the pieces it stands in, in order: a stream
// of one piece, or a change list's stream with those of the reels appended
// to it (ChangeList::AppendReel).
class StreamPieces {
 public:
  StreamPieces(std::string_view whole) : whole_(whole) {}  // NOLINT
  StreamPieces(const ChangeList* list, bool positions)
      : list_(list), positions_(positions) {}

  // Calls `visit` with each piece in turn.
  template <typename Visit>
  void ForEach(Visit&& visit) const;
  std::uint64_t size() const;

 private:
  std::string_view whole_;
  const ChangeList* list_ = nullptr;
  bool positions_ = true;
};

class ChangeList {
 public:
  // Reserves both streams at their full capped sizes, once.
  ChangeList();

  // Whether the streams stop at their limits, for the reels from the next
  // BeginReel on. Lifted limits let them grow as they fill.
  void set_limits(StreamLimits limits) { limits_ = limits; }

  // With the limits lifted, sends the position stream to `outlet` as the
  // list makes it: at the end of a frame once more than `held` bytes are
  // held, at AppendReel all of them and the appended reel's, and at
  // EndReel the rest. The character stream stays whole. Null, the default,
  // keeps the position stream in the list. The outlet must outlive the
  // reel.
  void set_page(PageInProgress* outlet, std::size_t held) {
    outlet_ = outlet;
    positions_held_ = held;
  }

  // With the limits lifted, tells `meter` what the list makes, at least
  // every kMeterStep bytes and at TellMeter, and stops taking frames, as
  // if full, once the meter has passed its most: within a frame of many
  // ticks too. Null, the default, counts nothing. For the reels from the
  // next BeginReel on; the meter must outlive them.
  void set_meter(StreamMeter* meter) { meter_ = meter; }
  // Tells the meter what it has not told yet.
  void TellMeter();
  static constexpr std::uint64_t kMeterStep = std::uint64_t{1} << 20;

  // Starts both streams afresh as the single byte 0xA7.
  void BeginReel(const ReelStart& start);
  // One entry per changed cell: a backslash is recorded as 0xE4, a double
  // quote as an apostrophe (it would end the page's string), 0xA7 and 0xE4
  // as their stand-ins, every other byte as it is.
  // Changes the same as a row's last are copied from where its last
  // entries stand in the streams.
  void ChangeRow(int row, std::span<const CellChange> changes,
                 RowRepeat repeat);
  // Closes a frame from the second on with a comma and 0xA7. A frame with
  // no changed cell would read as the end of the animation, so it gets one
  // entry that rewrites a cell with the byte it already holds. A frame of
  // k ticks adds k - 1 more ticks: in Delta mode each such held entry and a
  // close; in KeyFrame mode, where every tick starts again from the first
  // frame, the frame's entries again and a close. Under capped limits a
  // frame whose ticks would leave no room for the closing pair is dropped,
  // with every later frame; frame 1 then stays, with one tick.
  void EndFrame(const FrameEnd& end);
  // Appends the closing pair: a comma and 0xA7.
  void EndReel();
  // Takes in the frames of `later`, a reel of the frames that follow this
  // reel's with the limits lifted, begun with this reel's last frame as its
  // frame 1 (which adds nothing to the streams): the streams become what
  // one reel of all the frames would have made, in pieces (below), none of
  // them copied. Before EndReel, which `later` does not get.
  void AppendReel(std::unique_ptr<ChangeList> later);

  // The streams as the pieces they stand in: this reel's, then each
  // appended reel's after its opening separator. With an outlet, the
  // position stream's pieces are what has not gone to it.
  StreamPieces position_pieces() const { return {this, true}; }
  StreamPieces character_pieces() const { return {this, false}; }
  bool TakesMoreFrames() const {
    return !full_ && (meter_ == nullptr || !meter_->passed());
  }

  friend class StreamPieces;

  // This reel's own streams; the whole of them while no reel is appended.
  std::string_view position_stream() const { return position_.view(); }
  std::string_view character_stream() const { return character_.view(); }

  // The number of frames whose changes the streams hold, frame 1 included,
  // and their ticks.
  std::int64_t frames_kept() const { return frames_kept_; }
  std::int64_t ticks_kept() const { return ticks_kept_; }

 private:
  // Appends one changed cell, unless the frame no longer fits.
  void AppendEntry(std::size_t cell_index, char byte);
  bool Fits(std::size_t position_bytes, std::size_t character_bytes) const;
  // Whether `cells` entries, the last of index `last_index`, fit in the
  // open frame with room for its close; with the limits lifted, makes the
  // room for them.
  bool RowFitsWhole(std::size_t cells, std::size_t last_index);
  void AppendHeldFrameEntry(std::span<const LineText> frame);
  // Appends the close of a tick, a comma and 0xA7, if it fits with room
  // for the list's closing pair; otherwise marks the frame as overflowed.
  void CloseTick();
  std::size_t CellIndex(int row, std::size_t column) const {
    return static_cast<std::size_t>(width_ + 1) *
               static_cast<std::size_t>(row - 1) +
           column;
  }

  // Where the entries of each row's last changes stand in the streams,
  // when they went in whole.
  struct RowEntries {
    std::size_t position_start = 0;
    std::size_t position_size = 0;
    std::size_t character_start = 0;
    std::size_t character_size = 0;
    bool valid = false;
  };
  // Appends a copy of entries already in the streams, `position_size` bytes
  // from `position_from` and `character_size` from `character_from`; false,
  // appending nothing, when they do not fit.
  bool AppendCopy(std::size_t position_from, std::size_t position_size,
                  std::size_t character_from, std::size_t character_size);
  // Appends a copy of a row's last entries; false when they are not known
  // or do not fit whole.
  bool RepeatEntries(RowEntries& entries);

  // Tells the meter once kMeterStep bytes are untold; whether it has
  // passed its most.
  bool MeterPassed();

  // Sends the position stream held to the outlet. Row entries standing in
  // it are forgotten: those rows' next changes are spelled anew, the same
  // bytes a copy would have given.
  void SendPositions();

  std::array<RowEntries, FrameStore::kRows> row_entries_{};
  PageInProgress* outlet_ = nullptr;
  std::size_t positions_held_ = 0;
  std::vector<std::unique_ptr<ChangeList>> later_reels_;
  StreamMeter* meter_ = nullptr;
  // The bytes of the position stream sent to the outlet, and of each
  // stream told to the meter, the opening separators included.
  std::uint64_t positions_sent_ = 0;
  std::uint64_t positions_told_ = 0;
  std::uint64_t characters_told_ = 0;
  internal::ByteStream position_;
  internal::ByteStream character_;
  int width_ = 0;
  EncodingMode mode_ = EncodingMode::kDelta;
  StreamLimits limits_ = StreamLimits::kCapped;
  // Where the open frame's entries began, to drop a frame that overflows.
  std::size_t frame_position_start_ = 0;
  std::size_t frame_character_start_ = 0;
  bool frame_overflowed_ = false;
  bool full_ = false;
  std::int64_t frames_kept_ = 0;
  std::int64_t ticks_kept_ = 0;
};

template <typename Visit>
void StreamPieces::ForEach(Visit&& visit) const {
  if (list_ == nullptr) {
    visit(whole_);
    return;
  }
  visit(positions_ ? list_->position_stream() : list_->character_stream());
  for (const std::unique_ptr<ChangeList>& later : list_->later_reels_) {
    visit((positions_ ? later->position_stream() : later->character_stream())
              .substr(1));
  }
}

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CLASSIC_CHANGE_LIST_H_
