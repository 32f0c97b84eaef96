// The classic page read back: its lines, its script strings unescaped as
// the page's script reads them, its streams split into entries, and the
// player's loop run over them.

#include "fuzz/classic_page_check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "converter/classic/change_list.h"
#include "fuzz/check.h"
#include "fuzz/oracles/decimal.h"

namespace textreel::fuzz {
namespace {

// Rows as the text area shows them: each padded to the width, blank rows
// below the frame's last, joined by newlines, a double quote shown as an
// apostrophe.
std::string ShownRows(const std::vector<std::string>& rows, int height,
                      std::size_t width) {
  std::string text;
  for (int row = 0; row < height; ++row) {
    std::string cells =
        static_cast<std::size_t>(row) < rows.size() ? rows[row] : "";
    cells.resize(std::max(width, cells.size()), ' ');
    std::replace(cells.begin(), cells.end(), '"', '\'');
    if (row > 0) text += '\n';
    text += cells;
  }
  return text;
}

// The page's first frame. Without a line for it, its first row shows
// "DDD".
std::string ShownFirstFrame(const ExpectedReel& reel) {
  const bool ddd = reel.first_rows.empty() && !reel.first_frame_blank;
  return ShownRows(ddd ? std::vector<std::string>{"DDD"} : reel.first_rows,
                   reel.height, reel.width);
}

// The page's lines without their CR LF; fails on a CR or LF that is not
// part of one, and on a last line without it.
std::vector<std::string_view> PageLines(std::string_view page) {
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\r') {
      Check(i + 1 < page.size() && page[i + 1] == '\n',
            "a CR in the page that is not part of CR LF");
    } else if (page[i] == '\n') {
      Check(i > 0 && page[i - 1] == '\r',
            "an LF in the page that is not part of CR LF");
    }
  }
  Check(page.size() >= 2 && page.substr(page.size() - 2) == "\r\n",
        "the page's last line does not end with CR LF");
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < page.size()) {
    const std::size_t end = page.find("\r\n", start);
    lines.push_back(page.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The string a script literal stands for, given the text between its quotes.
// Only the escapes the page writer makes are allowed; a raw "<", NUL or
// double quote is a fault.
std::string UnescapeLiteral(std::string_view text, bool backslash_doubled,
                            bool line_end_escapes = false) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char byte = text[i];
    Check(byte != '<', "a raw < inside a script string");
    Check(byte != '\0', "a raw zero byte inside a script string");
    Check(byte != '"', "a raw double quote inside a script string");
    if (byte != '\\') {
      out += byte;
      continue;
    }
    const std::string_view rest = text.substr(i);
    if (backslash_doubled && rest.substr(0, 2) == "\\\\") {
      out += '\\';
      i += 1;
    } else if (rest.substr(0, 4) == "\\x3C") {
      out += '<';
      i += 3;
    } else if (rest.substr(0, 4) == "\\x00") {
      out += '\0';
      i += 3;
    } else if (line_end_escapes && rest.substr(0, 2) == "\\r") {
      out += '\r';
      i += 1;
    } else if (line_end_escapes && rest.substr(0, 2) == "\\n") {
      out += '\n';
      i += 1;
    } else {
      Fail("a backslash in a script string that is no escape of the writer");
    }
  }
  return out;
}

// The text of `line` between `prefix` and `suffix`; fails with `what` when
// the line does not begin and end with them.
std::string_view Between(std::string_view line, std::string_view prefix,
                         std::string_view suffix, const char* what) {
  Check(line.size() >= prefix.size() + suffix.size() &&
            line.substr(0, prefix.size()) == prefix &&
            line.substr(line.size() - suffix.size()) == suffix,
        what);
  return line.substr(prefix.size(),
                     line.size() - prefix.size() - suffix.size());
}

// The entries of a position stream, empty ones included.
std::vector<std::string_view> SplitAtCommas(std::string_view stream) {
  std::vector<std::string_view> entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = stream.find(',', start);
    entries.push_back(stream.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return entries;
}

// A position entry as a cell index: a plain integer of at most six digits;
// false for anything else.
bool CellIndex(std::string_view entry, std::size_t& index) {
  if (entry.size() > 6) return false;
  const std::optional<std::int64_t> value = PlainInteger(entry);
  if (!value) return false;
  index = static_cast<std::size_t>(*value);
  return true;
}

}  // namespace

void CheckClassicPage(std::string_view frame_file, const Choices& choices,
                      const ExpectedReel& reel, const Converted& converted) {
  const int lines_per_frame = reel.height;
  const bool delta = choices.mode == EncodingMode::kDelta;
  const RunResult& run = converted.run;
  const std::vector<std::string> lines = SplitLines(frame_file);
  const std::size_t width = reel.width;

  Check(run.line_count == static_cast<std::int64_t>(lines.size()),
        "the run counted another number of lines");
  Check(run.frame_width == static_cast<int>(width),
        "the run found another frame width");
  Check(run.frame_height == reel.height, "the run found another height");
  Check(run.frame_count == static_cast<std::int64_t>(reel.frames.size()),
        "the run found another number of frames");
  Check(run.ticks == reel.total_ticks, "the run counted other ticks");
  Check(run.frames_kept <= run.frame_count, "more frames kept than there are");
  Check(run.frame_count == 0 || run.frames_kept >= 1,
        "the first frame was not kept");
  if (choices.limits == StreamLimits::kLifted) {
    Check(run.frames_kept == run.frame_count, "lifted limits dropped frames");
  }

  const std::vector<std::string_view> page = PageLines(converted.page);
  const auto line = [&](int number) { return page[number - 1]; };
  Check(page.size() == static_cast<std::size_t>(29 + lines_per_frame),
        "the page does not have 29 + LinesPerFrame lines");
  Check(line(5) == "Name=", "line 5 is not the start of the Name block");

  std::string name;
  for (int k = 1; k <= lines_per_frame; ++k) {
    const std::string_view row_text =
        Between(line(5 + k), "\"", k < lines_per_frame ? "\\n\"+" : "\";",
                "a Name row line is not framed as a string");
    if (k > 1) name += '\n';
    name += UnescapeLiteral(row_text, /*backslash_doubled=*/true);
  }
  // A file that changed between passes shows what the later passes read,
  // within the surveyed frame; only the page's shape is checked for it.
  if (!choices.changes_between_passes) {
    Check(name == ShownFirstFrame(reel), "Name does not hold the first frame");
  }

  constexpr std::string_view kResetLine = " zeile = Name.split(\"\");";
  Check(line(delta ? 6 + lines_per_frame : 13 + lines_per_frame) == kResetLine,
        "the frame reset line is not in its place");
  const int streams_line = delta ? 7 + lines_per_frame : 6 + lines_per_frame;
  const std::string_view position_stream =
      Between(line(streams_line), "Repla = \"", "\"",
              "the position stream line is malformed");
  // The player's separator and marker, as its script compares them: the
  // bytes 0xA7 and 0xE4, or, on a page whose cells hold those bytes, CR
  // and LF, which no cell can hold.
  const int script_line = streams_line + 7 + (delta ? 0 : 1);
  const bool stand_ins = line(script_line) == "  while(Posib[p]!=\"\\r\") {";
  if (!stand_ins) {
    Check(line(script_line) == "  while(Posib[p]!=\"\xA7\") {",
          "the player's loop line is neither of its two forms");
  }
  const char separator = stand_ins ? '\r' : kFrameSeparator;
  const char marker = stand_ins ? '\n' : kBackslashMarker;
  Check(line(script_line + 1) == std::string("     if(Posib[p]==\"") +
                                     (stand_ins ? "\\n" : "\xE4") +
                                     "\") {zeile[Posia[p]]=\"\\\\\";}",
        "the player's marker line does not match its loop line");
  Check(line(script_line + 6) == std::string("  if(Posib[p]==\"") +
                                     (stand_ins ? "\\r" : "\xA7") +
                                     "\") {p=0; zeile = Name.split(\"\");}",
        "the player's restart line does not match its loop line");
  const std::string character_stream = UnescapeLiteral(
      Between(line(streams_line + 1), "Replb = \"", "\"",
              "the character stream line is malformed"),
      /*backslash_doubled=*/false, /*line_end_escapes=*/stand_ins);
  // The page holds the run's stream, its stand-ins spelled as the bytes
  // they stand for and its separators and markers as the player's.
  std::string run_stream_as_page = converted.character_stream;
  for (char& byte : run_stream_as_page) {
    if (byte == kSeparatorByteStandIn) {
      Check(stand_ins, "a stand-in in the stream of a page without them");
      byte = kFrameSeparator;
    } else if (byte == kMarkerByteStandIn) {
      Check(stand_ins, "a stand-in in the stream of a page without them");
      byte = kBackslashMarker;
    } else if (byte == kFrameSeparator) {
      byte = separator;
    } else if (byte == kBackslashMarker) {
      byte = marker;
    }
  }
  Check(position_stream == converted.position_stream,
        "the page's position stream is not the run's");
  Check(character_stream == run_stream_as_page,
        "the page's character stream is not the run's");

  const std::string textarea =
      "  <TEXTAREA NAME=t ROWS= " + NumberText(lines_per_frame + 2) +
      " COLS=" + NumberText(run.frame_width + 2) + "></TEXTAREA><BR>";
  Check(line(25 + lines_per_frame) == textarea,
        "the text area line does not match the frame's size");

  if (choices.limits == StreamLimits::kCapped) {
    Check(position_stream.size() <= kPositionStreamLimit,
          "the position stream passed its limit");
    Check(character_stream.size() <= kCharacterStreamLimit,
          "the character stream passed its limit");
  }

  // Pairing: one position entry per character entry, entry 0 the
  // separator, the list closed by two separators, every empty position
  // entry a frame's close, every other a cell of Name.
  const std::vector<std::string_view> positions =
      SplitAtCommas(position_stream);
  Check(positions.size() == character_stream.size(),
        "position and character entries are not paired");
  Check(character_stream.size() >= 2, "the character stream is too short");
  Check(positions[0] == "\xA7" && character_stream[0] == separator,
        "entry 0 is not the frame separator");
  Check(character_stream[character_stream.size() - 2] == separator &&
            character_stream.back() == separator,
        "the character stream does not end with two separators");
  std::vector<std::size_t> cells(positions.size(), 0);
  std::int64_t closes = 0;
  for (std::size_t i = 1; i < positions.size(); ++i) {
    if (positions[i].empty()) {
      Check(character_stream[i] == separator,
            "an empty position entry paired with a cell's character");
      ++closes;
      continue;
    }
    Check(CellIndex(positions[i], cells[i]), "a position entry is no index");
    Check(cells[i] < name.size() && name[cells[i]] != '\n',
          "a cell index outside Name's cells");
  }
  // Every tick of the kept frames but the first closes, and the list. A
  // file that changed between passes has the counts the later pass read.
  // Frame 1 alone, when its ticks did not fit, keeps one.
  const bool first_frame_cut_short =
      run.frames_kept == 1 && run.ticks_kept == 1 && reel.ticks[0] > 1;
  if (!choices.changes_between_passes) {
    std::int64_t ticks_kept = 0;
    for (std::int64_t f = 0; f < run.frames_kept; ++f) {
      ticks_kept += reel.ticks[static_cast<std::size_t>(f)];
    }
    Check(
        run.ticks_kept == ticks_kept ||
            (first_frame_cut_short && choices.limits == StreamLimits::kCapped),
        "the run kept other ticks");
  }
  Check(closes == std::max<std::int64_t>(run.ticks_kept - 1, 0) + 1,
        "the streams do not close every kept tick");

  // Play the page, every byte of every frame included. Frames without
  // cells (width 0) are left out: a repeated frame has no cell to carry it
  // and the player starts over, showing the same empty frame.
  if (width == 0 || choices.changes_between_passes) return;
  // The frame each tick shows: every kept frame for its ticks, then the
  // first frame again; with no frame kept, the first frame throughout.
  std::vector<std::string> shown;
  for (std::int64_t f = 0; f < run.frames_kept; ++f) {
    const auto frame = static_cast<std::size_t>(f);
    const std::string text = ShownRows(reel.frames[frame], reel.height, width);
    const int ticks = first_frame_cut_short ? 1 : reel.ticks[frame];
    for (int k = 0; k < ticks; ++k) shown.push_back(text);
  }
  const std::int64_t last_tick =
      std::max<std::int64_t>(static_cast<std::int64_t>(shown.size()), 1);
  shown.push_back(name);
  if (shown.size() == 1) shown.push_back(name);
  std::string zeile = name;
  std::size_t p = 0;
  const auto ticks = static_cast<std::int64_t>(shown.size());
  for (std::int64_t tick = 1; tick <= ticks; ++tick) {
    if (!delta) zeile = name;
    while (character_stream[p] != separator) {
      zeile[cells[p]] =
          character_stream[p] == marker ? '\\' : character_stream[p];
      ++p;
      Check(p < character_stream.size(), "the player ran past the streams");
    }
    Check(zeile == shown[static_cast<std::size_t>(tick - 1)],
          "the player shows another frame than the frame file holds");
    ++p;
    Check(p < character_stream.size(), "the player stepped past the streams");
    if (character_stream[p] == separator) {
      Check(tick >= last_tick,
            "the player starts over before the last kept tick");
      p = 0;
      zeile = name;
    }
  }
}

}  // namespace textreel::fuzz
