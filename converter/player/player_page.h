// The player page: a self-contained HTML page that plays a TextReel with
// Unicode cells, colours and a player's controls.
//
// The page is player/player.html with its placeholders filled: the style
// and the script embedded at build time, a Content-Security-Policy that
// allows exactly those two by their hashes and nothing else, the title, and
// the reel's data as gzip-compressed JSON in base64, one or more gzip
// members, each on a line of its own (player/README.md describes that
// data). Reading the frame file is the text reader's; this
// file only spells what it is given.

#ifndef TEXTREEL_CONVERTER_PLAYER_PLAYER_PAGE_H_
#define TEXTREEL_CONVERTER_PLAYER_PLAYER_PAGE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/internal/workers.h"
#include "converter/settings.h"
#include "converter/status.h"
#include "converter/text/play_options.h"
#include "converter/text/text_reel.h"

namespace textreel::player {

// The data past which the player page takes Chromium more than a few
// seconds to show its first frame: its script reads all the data first.
// (Measured in headless Chromium, tests/player/first_show_bench.mjs: 100
// MB of data of letter rows took 2.7 s, 125 MB of wide emoji 4.3 s and
// 251 MB 7.0 s.)
inline constexpr std::uint64_t kPlayerDataShownSoon = 100'000'000;

// The reel's data as the page's script reads it, before compression: one
// JSON object, UTF-8. A reel of no frames is given one frame of empty rows,
// so that the page always has a frame to show.
std::string ReelJson(const text::TextReel& reel,
                     const text::PlayOptions& options);

// How the page's data is compressed: the JSON in consecutive members of
// about `member_bytes` bytes each, each one gzip member at libdeflate's
// `level`, on up to `threads` threads.
struct DataCompression {
  int level = 6;
  std::size_t member_bytes = static_cast<std::size_t>(-1);
  std::size_t threads = 1;
};

// The compression WritePlayerPage picks for about `data_bytes` bytes of
// JSON with `processors` processors to run on.
DataCompression CompressionFor(std::size_t data_bytes, std::size_t processors);

// `text` escaped for HTML text and attribute values: & < > " ' as
// character references, every other byte as it is.
std::string HtmlEscaped(std::string_view text);

// Writes the page for `reel` through `sink` at `path`, all or nothing, its
// data compressed as CompressionFor says for the threads of `workers`, on
// them, or for the calling thread alone when none are given.
Status WritePlayerPage(ByteSink& sink, std::string_view path,
                       const text::TextReel& reel,
                       const text::PlayOptions& options,
                       text::WrittenFacts* facts = nullptr,
                       internal::Workers* workers = nullptr);
// The same with the data compressed as `compression` says.
Status WritePlayerPage(ByteSink& sink, std::string_view path,
                       const text::TextReel& reel,
                       const text::PlayOptions& options,
                       text::WrittenFacts* facts,
                       const DataCompression& compression);

// The player's other forms, beside the page: kFragment, an HTML fragment
// to paste into a page that includes the element's module,
// `<text-reel controls autoplay>` holding the reel's data, as the page
// holds it, in a script block of type application/octet-stream, which no
// browser runs; kReel, the reel's data alone, as a .reel file that an
// element's `src` names: the page's data block, its base64 lines (one gzip
// member each), each ending with a line feed.
enum class PlayerForm { kFragment, kReel };

// Writes the player in form `kForm`, as WritePlayerPage writes the page.
template <PlayerForm kForm>
Status WritePlayerIn(ByteSink& sink, std::string_view path,
                     const text::TextReel& reel,
                     const text::PlayOptions& options,
                     text::WrittenFacts* facts = nullptr,
                     internal::Workers* workers = nullptr);

// Writes the <text-reel> element's JavaScript module, the player page's
// own script, which holds no data: a page includes it once, as
// <script type="module" src="...">, for any number of elements.
Status WriteElementModule(ByteSink& sink, std::string_view path);

}  // namespace textreel::player

#endif  // TEXTREEL_CONVERTER_PLAYER_PLAYER_PAGE_H_
