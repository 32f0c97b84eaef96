// The change-list encoder: which cells of each frame change, and to what.
//
// The ChangeList holds the position stream (the page's `Repla`) and the
// character stream (`Replb`), paired entry for entry. Both begin with the
// frame separator 0xA7; every frame from the second on adds one entry per
// changed cell and a closing entry; one more pair closes the list, so the
// character stream always ends with two separators, which the player takes
// for the end of the animation. Writing the streams into a page, with the
// escapes a script string needs, is the page writer's business.

#ifndef TEXTREEL_CONVERTER_CHANGE_LIST_H_
#define TEXTREEL_CONVERTER_CHANGE_LIST_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/frame_source.h"
#include "converter/internal/byte_stream.h"
#include "converter/settings.h"

namespace textreel {

inline constexpr char kFrameSeparator = '\xA7';
inline constexpr char kBackslashMarker = '\xE4';
inline constexpr std::size_t kPositionStreamLimit = 28000;
inline constexpr std::size_t kCharacterStreamLimit = 8000;

class ChangeList {
 public:
  // Reserves both streams at their full capped sizes, once.
  ChangeList();

  // Starts both streams afresh as the single byte 0xA7. The encoder then
  // compares against `frame_store`, whose rows are `frame_width` bytes wide,
  // and, in Delta mode, replaces each compared row. Under capped limits a
  // frame that would leave no room for the closing pair is dropped, with
  // every later frame; lifted limits let the streams grow.
  void BeginChangeList(FrameStore& frame_store, int lines_per_frame,
                       int frame_width, EncodingMode mode, StreamLimits limits);

  // Records the changed cells of row `row` (1-based): every column where
  // `row_text` differs from the FrameStore row, or where that row is
  // shorter. A backslash is recorded as 0xE4, a double quote as an
  // apostrophe, every other byte as it is.
  void EncodeRow(int row, std::string_view row_text);

  // EncodeRow for a line as read: `line` is first padded with blanks to the
  // frame width, or cut to it. A row that matches FrameStore costs one
  // comparison and no copy. Returns whether the same line, met again as
  // row `row` of a later frame, may be recorded with RepeatLine instead.
  bool EncodeLine(int row, std::string_view line);

  // Records row `row` for the line that the last EncodeLine of that row was
  // given, without looking at it: the line gets the same entries again, as
  // it is compared with the same FrameStore row (in KeyFrame mode the
  // first frame's; in Delta mode the line itself, which gives none).
  // Returns false, recording nothing, when those entries are not known
  // (the row went entry by entry near the limits, or its entries were
  // dropped with frame 1); the line must then be given to EncodeLine.
  bool RepeatLine(int row) {
    // Most rows of most frames have no entries to repeat.
    const RowEntries& entries = row_entries_[static_cast<std::size_t>(row - 1)];
    return (entries.valid && entries.character_size == 0) || RepeatEntries(row);
  }

  // Closes frame `frame_number` (1-based) with a comma and 0xA7; frame 1
  // adds nothing. A later frame with no changed cell would read as the end
  // of the animation, so it gets one entry that rewrites a cell with the
  // byte it already holds (when the frame has a cell that is neither 0xA7
  // nor 0xE4).
  void EndFrame(std::int64_t frame_number);

  // Appends the closing pair: a comma and 0xA7.
  void EndChangeList();

  std::string_view position_stream() const { return position_.view(); }
  std::string_view character_stream() const { return character_.view(); }

  // True once a frame has been dropped at the limits: later rows and
  // frames add nothing, so the caller may stop reading.
  bool full() const { return full_; }
  // The number of frames whose changes the streams hold, frame 1 included.
  std::int64_t frames_kept() const { return frames_kept_; }

 private:
  // RepeatLine for a row whose entries may be some.
  bool RepeatEntries(int row);
  // Appends one changed cell, unless the frame no longer fits.
  void AppendEntry(std::size_t cell_index, char new_byte);
  bool Fits(std::size_t position_bytes, std::size_t character_bytes) const;
  // Whether every one of `cells` cells, the last of index `last_index`,
  // could get an entry and the open frame would still fit; with the limits
  // lifted, makes the room for them.
  bool RowFitsWhole(std::size_t cells, std::size_t last_index);
  void AppendHeldFrameEntry();
  // EncodeRow's work for the row text `line` followed by blanks up to
  // `width` (line.size() <= width). Notes in row_entries_ what the same
  // line would add again.
  void RecordRow(int row, std::string_view line, std::size_t width);

  // Where the entries of each row's last line stand in the streams, for
  // RepeatLine.
  struct RowEntries {
    std::size_t position_start = 0;
    std::size_t position_size = 0;
    std::size_t character_start = 0;
    std::size_t character_size = 0;
    bool valid = false;
  };

  internal::ByteStream position_;
  internal::ByteStream character_;
  FrameStore* frame_store_ = nullptr;
  int lines_per_frame_ = 0;
  int frame_width_ = 0;
  EncodingMode mode_ = EncodingMode::kDelta;
  StreamLimits limits_ = StreamLimits::kCapped;
  // Where the open frame's entries began, to drop a frame that overflows.
  std::size_t frame_position_start_ = 0;
  std::size_t frame_character_start_ = 0;
  bool frame_overflowed_ = false;
  bool full_ = false;
  std::int64_t frames_kept_ = 0;
  std::array<RowEntries, FrameStore::kRows> row_entries_{};
};

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CHANGE_LIST_H_
