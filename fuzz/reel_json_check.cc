// The reel as JSON read back; see CheckReelJson in player_page_check.h.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "fuzz/cell_frames.h"
#include "fuzz/check.h"
#include "fuzz/oracles/json.h"
#include "fuzz/oracles/utf8.h"
#include "fuzz/player_page_check.h"

namespace textreel::fuzz {
namespace {

// The member `name` of `object`, which must be there.
const JsonValue& Member(const JsonValue& object, std::string_view name,
                        const char* what) {
  Check(object.kind == JsonValue::Kind::kObject, what);
  for (const JsonMember& member : object.members) {
    if (member.name == name) return member.value;
  }
  // A failed check ends the run, so the return after it only gives the function a value on every
  // path.
  Check(false, what);
  return object;
}

// A colour has one spelling: "default", or # and six digits with a to f in lower case, so
// "#FF0000" fails. The length is tested first, so an empty text is not indexed.
bool IsColour(const std::string& text) {
  if (text == "default") return true;
  return text.size() == 7 && text[0] == '#' &&
         std::all_of(text.begin() + 1, text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

void CheckStyle(const JsonValue& style, bool first) {
  const std::string& foreground = StringOf(
      Member(style, "foreground", "a style has no foreground"), "no colour");
  const std::string& background = StringOf(
      Member(style, "background", "a style has no background"), "no colour");
  Check(IsColour(foreground) && IsColour(background),
        "a style's colour is neither #rrggbb nor default");
  const JsonValue& attributes = ArrayOf(
      Member(style, "attributes", "a style has no attributes"), "attributes");
  constexpr std::array<std::string_view, 6> kNames = {
      "bold", "faint", "italic", "underline", "inverse", "strike"};
  // `next` only moves forward through kNames, so one pass proves the names known, in order and not
  // repeated. For "bold", "inverse" it goes from 0 to 1, then on to 4 and 5; for "italic", "bold"
  // it stands at 3 after the first name, runs to the end and fails.
  std::size_t next = 0;
  for (const JsonValue& attribute : attributes.items) {
    const std::string& name = StringOf(attribute, "an attribute is no string");
    while (next < kNames.size() && kNames[next] != name) ++next;
    Check(next < kNames.size(), "an attribute is unknown or out of order");
    ++next;
  }
  if (first) {
    Check(foreground == "default" && background == "default" &&
              attributes.items.empty(),
          "style 0 is not the default");
  }
}

// Checks a row's cells and returns its text with its trailing blanks cut.
std::string CheckRow(const JsonValue& value, std::size_t styles,
                     std::int64_t width) {
  const JsonValue& row = ArrayOf(value, "a row is no array");
  std::string text;
  std::int64_t columns = 0;
  for (const JsonValue& item : row.items) {
    const JsonValue& cell = ArrayOf(item, "a cell is no array");
    Check(cell.items.size() == 3, "a cell is not [text, width, style]");
    const std::string& cell_text = StringOf(cell.items[0], "no cell text");
    Check(!cell_text.empty() && IsControlFreeUtf8(cell_text),
          "a cell's text is empty or no text");
    columns += IntegerIn(cell.items[1], 1, 2, "a cell is not 1 or 2 wide");
    // `styles` is their number, so the last index is one less; CheckReelJson has made sure there
    // is at least one.
    IntegerIn(cell.items[2], 0, static_cast<std::int64_t>(styles) - 1,
              "a cell's style is not one of the styles");
    text += cell_text;
  }
  Check(columns == width, "a row is not the width");
  // "ab" with two blanks after it has its last other character at 1 and is erased from 2. In a row
  // of blanks none is found, and npos + 1 wraps to 0, so the whole text goes.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

}  // namespace

// Checks the JSON on its own and against the run first, each part before a later one indexes it.
// The frame file comes last, in steps from the number of frames to the durations to the text, and
// the function returns early where a step cannot be asked of the file.
void CheckReelJson(std::string_view frame_file, const PlayerChoices& player,
                   const Converted& converted) {
  const JsonValue reel = ReadJson(converted.page);
  IntegerIn(Member(reel, "version", "no version"), 1, 1, "not version 1");
  const std::string& title =
      StringOf(Member(reel, "title", "no title"), "the title is no string");
  if (!player.expected_title.empty()) {
    Check(title == player.expected_title, "the JSON's title is another");
  }
  const RunResult& run = converted.run;
  const std::int64_t width =
      IntegerIn(Member(reel, "width", "no width"), 0, 1000, "width");
  const std::int64_t height =
      IntegerIn(Member(reel, "height", "no height"), 1, 1000, "height");
  // A frame height of 0 in the run must stand as 1 in the JSON.
  Check(width == run.frame_width &&
            height == std::max<std::int64_t>(run.frame_height, 1),
        "the JSON's size is not the run's");

  const JsonValue& styles =
      ArrayOf(Member(reel, "styles", "no styles"), "styles");
  Check(!styles.items.empty(), "no style 0");
  for (std::size_t s = 0; s < styles.items.size(); ++s) {
    CheckStyle(styles.items[s], s == 0);
  }
  const JsonValue& rows = ArrayOf(Member(reel, "rows", "no rows"), "rows");
  std::vector<std::string> row_texts;
  std::unordered_set<std::string> spellings;
  for (const JsonValue& row : rows.items) {
    row_texts.push_back(CheckRow(row, styles.items.size(), width));
    // The row as one key: each cell's text, a NUL, then width:style and a NUL. CheckRow, which has
    // to run first, found the texts free of control characters, so no text can hold the separator
    // and unlike rows get unlike keys. Rows of the same text in other styles count as different.
    std::string spelling;
    for (const JsonValue& cell : row.items) {
      spelling += cell.items[0].text;
      spelling += '\0';
      spelling += std::to_string(cell.items[1].integer) + ":" +
                  std::to_string(cell.items[2].integer) + '\0';
    }
    Check(spellings.insert(spelling).second, "a row is written twice");
  }

  const JsonValue& frames =
      ArrayOf(Member(reel, "frames", "no frames"), "frames");
  Check(static_cast<std::int64_t>(frames.items.size()) == run.frame_count,
        "the JSON has another number of frames than the run");
  std::vector<bool> used(rows.items.size(), false);
  std::vector<std::int64_t> durations;
  std::int64_t start = 0;
  for (const JsonValue& frame : frames.items) {
    Check(IntegerIn(Member(frame, "start", "a frame has no start"), 0,
                    INT64_MAX, "a frame's start") == start,
          "a frame does not start where the one before it ends");
    const std::int64_t duration =
        IntegerIn(Member(frame, "duration", "a frame has no duration"), 1,
                  INT64_MAX, "a frame's duration");
    // With an expected tick of 100, a duration of 300 is kept as 3 ticks and one of 250 fails. The
    // ticks are compared with the frame file's below.
    Check(duration % player.expected_tick == 0,
          "a frame's duration is no number of ticks");
    durations.push_back(duration / player.expected_tick);
    start += duration;
    const JsonValue& own =
        ArrayOf(Member(frame, "rows", "a frame has no rows"), "rows");
    Check(static_cast<std::int64_t>(own.items.size()) == height,
          "a frame is not the height");
    for (const JsonValue& index : own.items) {
      // The range has to be settled before the index is used here; the same check lets the last
      // loop index row_texts directly.
      used[static_cast<std::size_t>(
          IntegerIn(index, 0, static_cast<std::int64_t>(rows.items.size()) - 1,
                    "a frame's row is not one of the rows"))] = true;
    }
  }
  Check(std::all_of(used.begin(), used.end(), [](bool u) { return u; }),
        "a row no frame uses");
  // After the loop `start` is the end of the last frame, or 0 without frames.
  Check(IntegerIn(Member(reel, "duration", "no duration"), 0, INT64_MAX,
                  "duration") == start,
        "the JSON's duration is not its frames'");
  Check(ArrayOf(Member(reel, "chapters", "no chapters"), "chapters")
            .items.empty(),
        "a frame file gave chapters");

  // The frames as the independent line splitter makes them; a file of no
  // frames is written as none.
  CellFrames cells = ExpectedCellFrames(frame_file, player.choices.settings);
  if (cells.frames_in_file == 0) return;
  ExpectedReel& expected = cells.reel;
  Check(frames.items.size() == expected.frames.size(),
        "the JSON has another number of frames than the frame file");
  // A count line this long can read as a number to the converter and not to the line splitter, so
  // neither durations nor text are compared then.
  if (HasLineLongerThan255(cells.data)) return;
  Check(std::equal(durations.begin(), durations.end(), expected.ticks.begin(),
                   expected.ticks.end()),
        "the JSON's durations are not the frame file's");
  if (!IsPlainText(cells.data)) return;
  // Changes the expected frames in place, so it has to come before the lines are compared, and
  // `cells` cannot be const.
  TrimToShownRows(expected.frames, cells.height);
  for (std::size_t f = 0; f < expected.frames.size(); ++f) {
    const JsonValue& own = Member(frames.items[f], "rows", "rows");
    for (std::size_t r = 0; r < own.items.size(); ++r) {
      const std::string& shown =
          row_texts[static_cast<std::size_t>(own.items[r].integer)];
      const std::vector<std::string>& lines = expected.frames[f];
      // A frame can have fewer lines than the height: with 2 lines in a height of 5, rows 2 to 4
      // must be blank, which CheckRow returned as empty text.
      Check(shown == (r < lines.size() ? lines[r] : std::string()),
            "a row is not the frame file's line");
    }
  }
}

}  // namespace textreel::fuzz
