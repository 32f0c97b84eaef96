// The reel's checks; see recording_reel_check.h.

#include "fuzz/recording_reel_check.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "converter/json/reel_json.h"
#include "converter/text/play_options.h"
#include "fuzz/check.h"
#include "fuzz/oracles/json.h"

namespace textreel::fuzz {
namespace {

// The member `name` of `object`, or null.
const JsonValue* Find(const JsonValue& object, std::string_view name) {
  // A value that is no object stops the run, while a missing member only gives null. Of two
  // members with one name the first is found.
  Check(object.kind == JsonValue::Kind::kObject, "a JSON object is not one");
  for (const JsonMember& member : object.members) {
    if (member.name == name) return &member.value;
  }
  return nullptr;
}

// Find for a member that has to be there: `what` is reported before a null pointer could be
// followed. The reference points into `object`, so the document read must outlive it.
const JsonValue& Member(const JsonValue& object, std::string_view name,
                        const char* what) {
  const JsonValue* value = Find(object, name);
  Check(value != nullptr, what);
  return *value;
}

// Positions count from 0, so 999 is the last row or column of the largest size CheckReelJson
// accepts, 1000.
void CheckCursorJson(const JsonValue& cursor, const text::FrameCursor& kept) {
  Check(IntegerIn(Member(cursor, "row", "a cursor has no row"), 0, 999,
                  "a cursor's row") == kept.row &&
            IntegerIn(Member(cursor, "column", "a cursor has no column"), 0,
                      999, "a cursor's column") == kept.column,
        "the JSON's cursor is not the reel's");
  const JsonValue& visible = Member(cursor, "visible", "no visible");
  const JsonValue& blinking = Member(cursor, "blinking", "no blinking");
  Check(visible.kind == JsonValue::Kind::kBoolean &&
            blinking.kind == JsonValue::Kind::kBoolean &&
            visible.boolean == kept.visible &&
            blinking.boolean == kept.blinking,
        "the JSON's cursor shows otherwise than the reel's");
  // Indexed by the number of the reel's cursor shape, so the names have to stay in the order of
  // that enum: value 1 is written as "underline".
  constexpr std::string_view kShapes[] = {"block", "underline", "bar"};
  Check(StringOf(Member(cursor, "shape", "no shape"), "shape") ==
            kShapes[static_cast<int>(kept.shape)],
        "the JSON's cursor has another shape");
}

// The JSON writer's text of `reel`, read by the oracle: its size, its
// rows exactly the width, its frames' times, rows and cursors, and its
// chapters, each as the reel has it.
void CheckReelJson(const text::TextReel& reel) {
  text::PlayOptions options;
  options.title = "recording";
  // With a tick of 1 the JSON's durations are the reel's own numbers, so they are compared below
  // without scaling.
  options.tick = 1;
  const std::string text = json::ReelJsonText(reel, options);
  const JsonValue document = ReadJson(text);
  const std::int64_t width =
      IntegerIn(Member(document, "width", "no width"), 0, 1000, "width");
  const std::int64_t height =
      IntegerIn(Member(document, "height", "no height"), 1, 1000, "height");
  Check(width == reel.width && height == reel.height,
        "the JSON's size is not the reel's");
  const JsonValue& rows =
      ArrayOf(Member(document, "rows", "no rows"), "rows is no array");
  for (const JsonValue& row : rows.items) {
    // Widths are summed, not cells counted, as a cell can take two columns: cells 1, 2 and 1 wide
    // fill a row of width 4.
    std::int64_t columns = 0;
    for (const JsonValue& cell : ArrayOf(row, "a row is no array").items) {
      const JsonValue& parts = ArrayOf(cell, "a cell is no array");
      Check(parts.items.size() == 3, "a cell is not [text, width, style]");
      columns += IntegerIn(parts.items[1], 1, 2, "a cell's width");
    }
    Check(columns == width, "a JSON row is not the width");
  }
  const JsonValue& frames =
      ArrayOf(Member(document, "frames", "no frames"), "frames is no array");
  Check(static_cast<std::int64_t>(frames.items.size()) == reel.frame_count(),
        "the JSON has another number of frames than the reel");
  // starts[f] is the sum of the durations before frame f, kept for the chapters: durations 3, 5
  // and 2 give starts 0, 3 and 8.
  std::vector<std::int64_t> starts;
  std::int64_t start = 0;
  for (std::size_t f = 0; f < frames.items.size(); ++f) {
    const JsonValue& frame = frames.items[f];
    Check(IntegerIn(Member(frame, "start", "no start"), 0, INT64_MAX,
                    "start") == start,
          "a JSON frame does not start where the one before ends");
    const std::int64_t duration = IntegerIn(
        Member(frame, "duration", "no duration"), 1, INT64_MAX, "duration");
    Check(duration == reel.durations[f],
          "a JSON frame's duration is not the reel's");
    starts.push_back(start);
    start += duration;
    const JsonValue& own = ArrayOf(Member(frame, "rows", "no rows"), "rows");
    Check(static_cast<std::int64_t>(own.items.size()) == height,
          "a JSON frame is not the height");
    for (const JsonValue& index : own.items) {
      IntegerIn(index, 0, static_cast<std::int64_t>(rows.items.size()) - 1,
                "a JSON frame's row is not one of the rows");
    }
    const JsonValue* cursor = Find(frame, "cursor");
    // The JSON must have a cursor in each frame or in none, as the reel does. CheckTerminalReel
    // has already found one cursor a frame in a reel that has them, so f is in range below.
    Check((cursor != nullptr) == !reel.cursors.empty(),
          "a JSON frame's cursor is there without the reel's, or missing");
    if (cursor != nullptr) CheckCursorJson(*cursor, reel.cursors[f]);
  }
  const JsonValue& chapters = ArrayOf(
      Member(document, "chapters", "no chapters"), "chapters is no array");
  Check(chapters.items.size() == reel.chapters.size(),
        "the JSON has another number of chapters than the reel");
  for (std::size_t c = 0; c < chapters.items.size(); ++c) {
    const JsonValue& chapter = chapters.items[c];
    // The range is settled before the value indexes `starts`. A chapter begins with its frame:
    // with starts 0, 3 and 8, one on frame 2 must start at 8.
    const std::int64_t frame =
        IntegerIn(Member(chapter, "frame", "no frame"), 0,
                  static_cast<std::int64_t>(starts.size()) - 1,
                  "a JSON chapter is on no frame");
    Check(frame == reel.chapters[c].frame &&
              IntegerIn(Member(chapter, "start", "no start"), 0, INT64_MAX,
                        "a chapter's start") ==
                  starts[static_cast<std::size_t>(frame)],
          "a JSON chapter is not the reel's");
    StringOf(Member(chapter, "label", "no label"), "a label is no string");
  }
}

}  // namespace

// Goes from the tables' lengths to their contents: once the counts agree with `screens`, the loop
// can index them by frame. CheckReelJson comes last because it indexes the reel by the same
// counts.
void CheckTerminalReel(const text::TextReel& reel,
                       const std::vector<ScreenSize>& screens, bool cursors,
                       std::size_t chapters) {
  const std::size_t count = static_cast<std::size_t>(reel.frame_count());
  Check(screens.size() == count && reel.frame_rows.frame_count() == count,
        "the reel has other frames than the terminal's screens");
  Check(reel.cursors.size() == (cursors ? count : 0),
        "the reel has a cursor a frame without cursors, or none with");
  // With no frame to widen them, these starting values ask for a reel 0 wide and 1 high.
  int widest = 0;
  int tallest = 1;
  for (std::size_t f = 0; f < count; ++f) {
    const ScreenSize screen = screens[f];
    // Width and height are taken apart, as a resize can change either: screens of 80 x 24 and 40 x
    // 50 need a reel of 80 x 50, the size of neither.
    widest = std::max(widest, screen.columns);
    tallest = std::max(tallest, screen.rows);
    Check(reel.durations[f] >= 1, "a frame lasts no tick");
    const auto own = reel.frame_rows.frame(f);
    Check(own.size() == static_cast<std::size_t>(screen.rows),
          "a frame has not the screen's rows");
    for (const std::uint32_t index : own) {
      // The index has to be proved before the next check reads that row. A row may be narrower
      // than the screen; only a wider one fails.
      Check(index < reel.rows.size(), "a frame's row is not in the table");
      Check(reel.rows[index].columns <= screen.columns,
            "a row is wider than the screen");
    }
    if (cursors) {
      const text::FrameCursor& cursor = reel.cursors[f];
      Check(cursor.column >= 0 && cursor.column < screen.columns &&
                cursor.row >= 0 && cursor.row < screen.rows,
            "the cursor is off the screen");
    }
  }
  Check(reel.width == widest && reel.height == tallest,
        "the reel is not the size of its largest screen");
  Check(reel.chapters.size() == chapters,
        "the reel has other chapters than the input's markers");
  for (std::size_t c = 0; c < reel.chapters.size(); ++c) {
    const std::int64_t frame = reel.chapters[c].frame;
    Check(frame >= 0 && frame < reel.frame_count(), "a chapter is on no frame");
    // Several markers can fall on one frame, so equal neighbours pass. Testing c == 0 first keeps
    // c - 1 from wrapping.
    Check(c == 0 || reel.chapters[c - 1].frame <= frame,
          "the chapters are out of order");
  }
  CheckReelJson(reel);
}

}  // namespace textreel::fuzz
