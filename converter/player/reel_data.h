// The reel's data as the player page holds it: the JSON text that
// player/README.md describes, planned once from a TextReel and then spelled
// in members, consecutive pieces of that one text which threads can spell
// (and the page writer compress) each on its own.
//
// Planning numbers the page's rows (each spelling once, in the order the
// frames first use them) and its styles, and cuts the text into members;
// it keeps a few integers a row, never a spelling. What a member becomes in
// the page (gzip, base64) is the page writer's.

#ifndef TEXTREEL_CONVERTER_PLAYER_REEL_DATA_H_
#define TEXTREEL_CONVERTER_PLAYER_REEL_DATA_H_

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "converter/internal/workers.h"
#include "converter/text/play_options.h"
#include "converter/text/style_table.h"
#include "converter/text/text_reel.h"

namespace textreel::player {

class ReelData {
 public:
  // Plans the data of `reel`, played as `options` say, in members of about
  // `member_bytes` bytes each (at least one member), on `workers`' threads
  // where the reel is large enough to share out. `reel` must outlive the
  // plan, and `options.title` with it.
  ReelData(const text::TextReel& reel, const text::PlayOptions& options,
           std::size_t member_bytes, internal::Workers& workers);

  std::size_t member_count() const { return members_.size(); }
  // About how many bytes the whole text takes.
  std::size_t estimated_size() const { return estimated_size_; }
  // Appends member k's bytes to `out`; members 0 to member_count() - 1 one
  // after another are the JSON text. May be called from several threads at
  // once.
  void AppendMember(std::size_t k, std::string& out) const;

 private:
  // The text is items in order: the page's rows, then the frames' strings
  // of tokens, then the durations, then the cursors where the reel has
  // them, with the fixed parts of the object around them. A member is a
  // range of items.
  struct Member {
    std::size_t begin = 0;
    std::size_t end = 0;
  };

  // Gives every reel row the frames use its page row, and fills
  // page_row_, row_of_number_ and new_before_frame_.
  void NumberRows(internal::Workers& workers);
  void CutIntoMembers(std::size_t member_bytes);
  // Frame `frame`'s own rows, as the reel holds them.
  std::span<const std::uint32_t> FrameAt(std::size_t frame) const;
  // `row`, or the empty row 0 for an index the table does not hold.
  std::uint32_t ReelRow(std::uint32_t row) const;
  void AppendHead(std::string& out) const;
  void AppendRow(std::size_t number, std::string& out) const;
  void AppendFrame(std::size_t frame, std::string& out) const;
  void AppendDuration(std::size_t frame, std::string& out) const;
  void AppendCursor(std::size_t frame, std::string& out) const;

  const text::TextReel& reel_;
  text::PlayOptions options_;
  std::size_t frames_ = 1;
  std::size_t height_ = 1;
  // The frames' cursors, one item a frame after the durations; none for a
  // reel without cursors.
  std::size_t cursor_items_ = 0;
  text::StyleTable styles_;
  // The page row of each reel row the frames use.
  std::vector<std::uint32_t> page_row_;
  // The reel row each page row is spelled from.
  std::vector<std::uint32_t> row_of_number_;
  // The page rows first used before each frame, which tells a frame's
  // first use of a row ('+') from an earlier row's index.
  std::vector<std::uint32_t> new_before_frame_;
  // Rough sizes of each frame's string, for the cuts.
  std::vector<std::uint32_t> frame_estimate_;
  std::vector<Member> members_;
  // The one frame of a reel of none: `height_` empty rows.
  std::vector<std::uint32_t> blank_frame_;
  std::size_t estimated_size_ = 0;
};

}  // namespace textreel::player

#endif  // TEXTREEL_CONVERTER_PLAYER_REEL_DATA_H_
