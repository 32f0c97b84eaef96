// The page writer: the HTML page with the first frame, both change streams
// and the player script, byte for byte.
//
// The page has 29 + LinesPerFrame lines, each ending in CR LF, and declares
// the windows-1252 character set so that every byte is one character, as
// the cell indices require. Frame bytes that a script string cannot carry
// as they are ("<", which could end the script, and NUL) are written as
// escapes that are still one character each.
//
// The player reads the character 0xA7 in the character stream as the end
// of a frame and 0xE4 as a backslash. A page whose character stream holds
// no cell of either byte is written with those two bytes, as it always
// was. One that does (the change list gives such cells as stand-ins) gets
// the player with CR for the separator and LF for the marker, written as
// the escapes \r and \n: no cell can be either, since both end a line of
// the frame file, so no frame byte can be read as one. Where the page goes
// is the ByteSink's business; AtomicFileSink writes it all or nothing.

#ifndef TEXTREEL_CONVERTER_CLASSIC_PAGE_WRITER_H_
#define TEXTREEL_CONVERTER_CLASSIC_PAGE_WRITER_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/classic/change_list.h"
#include "converter/classic/frame_store.h"
#include "converter/classic/page_text.h"
#include "converter/fixed_string.h"
#include "converter/settings.h"
#include "converter/status.h"

namespace textreel {

// The longest escaped row: four characters for each of 255 bytes.
using EscapedRow = FixedString<4 * kLineCapacity>;

// The text between the double quotes of one row line of `Name`: a
// backslash doubled, a double quote as an apostrophe, "<" as \x3C, NUL as
// \x00, every other byte as it is.
void EscapeNameRow(std::string_view row, EscapedRow& text);

// The longest string Chromium's script engine makes: a page whose change
// stream spells a longer string literal loads, but its script never runs.
// (Measured: a literal of 2^29 - 24 characters plays; one more, and the
// player is not defined.)
inline constexpr std::size_t kLongestScriptString = (std::size_t{1} << 29) - 24;

// The length of the character stream's string literal as the page spells
// it: a byte written as an escape counts the escape's characters. Reads
// the whole stream.
std::uint64_t CharacterLiteralLength(const StreamPieces& character_stream);

// What writing a page found out about it.
struct PageFacts {
  std::uint64_t size = 0;
  // The length of the longer of the two stream literals, as the page
  // spells them.
  std::uint64_t longest_literal = 0;
};

// A page written while its change streams are made: begun once the first
// frame is known, then taking the position stream as it comes, then
// finished with the character stream and the rest. The page is what
// WritePage writes of the same streams, byte for byte. It is the one thing
// a run writes as it goes: the run begins it, its change lists send it
// their position streams, and the conversion finishes or aborts it.
class PageInProgress {
 public:
  // A page at `page_path` in `sink`, for frames recorded in `mode`.
  PageInProgress(ByteSink& sink, std::string_view page_path, EncodingMode mode)
      : sink_(sink), path_(page_path), mode_(mode) {}
  PageInProgress(const PageInProgress&) = delete;
  PageInProgress& operator=(const PageInProgress&) = delete;

  // Begins the page with FrameStore rows 1..lines_per_frame, up to the
  // opening of the position stream. On failure the sink is aborted, and
  // Finish tells the failure.
  Status Begin(const FrameStore& frame_store, int lines_per_frame);
  // Writes the next bytes of the position stream; after a failure, which
  // Finish reports, nothing.
  void Take(std::string_view positions);
  // Writes the rest of the page after the position stream and commits it;
  // on failure, or after one, aborts it.
  Status Finish(const StreamPieces& character_stream, int lines_per_frame,
                int frame_width, std::string_view delay_text,
                PageFacts* facts = nullptr);
  // Leaves whatever stood at the path as it was.
  void Abort();

 private:
  ByteSink& sink_;
  std::string_view path_;
  const EncodingMode mode_;
  std::optional<PageText> page_;
  Status begun_;
  std::uint64_t positions_ = 0;
};

// Writes the page for FrameStore rows 1..lines_per_frame (each
// `frame_width` bytes wide) and the two streams to `sink` under
// `page_path`. The delay text is written in the form PageDelayText gives.
// In KeyFrame mode the frame reset line opens every tick; in Delta mode it
// stands once, before the player starts. On failure the sink is aborted,
// so whatever stood at the path stays as it was. When `facts` is given it
// receives the page's size and its longest string literal.
Status WritePage(ByteSink& sink, std::string_view page_path,
                 const FrameStore& frame_store, int lines_per_frame,
                 int frame_width, const StreamPieces& position_stream,
                 const StreamPieces& character_stream,
                 std::string_view delay_text, EncodingMode mode,
                 PageFacts* facts = nullptr);

}  // namespace textreel

#endif  // TEXTREEL_CONVERTER_CLASSIC_PAGE_WRITER_H_
