// The SVG read back: its safety, its numbers (lengths in tenths, keyframe
// percentages), its keyframes chunk by chunk, and the rows each frame
// shows, matched with the frame file's frames.

#include "fuzz/svg_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "converter/settings.h"
#include "fuzz/cell_frames.h"
#include "fuzz/check.h"
#include "fuzz/oracles/decimal.h"
#include "fuzz/oracles/framing.h"
#include "fuzz/oracles/utf8.h"
#include "fuzz/oracles/xml.h"

namespace textreel::fuzz {
namespace {

// The plain integer `node`'s attribute `name` holds; fails with `what` when
// it has none or another text.
std::int64_t IntegerAttribute(const XmlNode& node, std::string_view name,
                              const char* what) {
  const std::string* value = AttributeOf(node, name);
  Check(value != nullptr, what);
  const std::optional<std::int64_t> number = PlainInteger(*value);
  Check(number.has_value(), what);
  return *number;
}

// A length in tenths, as "8.4" or "84".
std::optional<std::int64_t> Tenths(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::optional<std::int64_t> whole = PlainInteger(text.substr(0, point));
  if (!whole) return std::nullopt;
  if (point == std::string_view::npos) return *whole * 10;
  if (point + 2 != text.size() || text[point + 1] < '1' ||
      text[point + 1] > '9') {
    return std::nullopt;
  }
  return *whole * 10 + (text[point + 1] - '0');
}

// A length in tenths as the SVG spells it: "8.4", or "84" when whole.
std::string TenthsText(std::int64_t tenths) {
  return NumberText(tenths / 10) +
         (tenths % 10 != 0 ? "." + NumberText(tenths % 10) : "");
}

// A keyframe's percentage in millionths of a percent: digits without a
// leading zero, then at most six decimals.
std::optional<std::int64_t> PercentMillionths(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::optional<std::int64_t> whole = PlainInteger(text.substr(0, point));
  if (!whole || *whole > 100) return std::nullopt;
  std::int64_t value = *whole * 1'000'000;
  if (point == std::string_view::npos) return value;
  const std::string_view decimals = text.substr(point + 1);
  if (decimals.empty() || decimals.size() > 6) return std::nullopt;
  std::int64_t scale = 100'000;
  for (const char digit : decimals) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value += (digit - '0') * scale;
    scale /= 10;
  }
  return value;
}

// Safety, for an SVG that a README shows in an <img> and that a page may
// inline: only the elements the writer uses, no event attribute, every
// reference one to an element of the file that ends before it (so that
// no reference loops), and a style that loads nothing and cannot end an
// HTML <style> element around it.
void CheckSvgSafety(const std::vector<XmlNode>& nodes,
                    const std::unordered_map<std::string, std::size_t>& ids) {
  constexpr std::array<std::string_view, 7> kForbidden = {
      "script",        "foreignObject", "animate",         "set",
      "animateMotion", "animateColor",  "animateTransform"};
  constexpr std::array<std::string_view, 10> kAllowed = {
      "svg",  "title", "style", "defs", "g",
      "text", "tspan", "use",   "rect", "path"};
  std::size_t styles = 0;
  for (const XmlNode& node : nodes) {
    if (node.name.empty()) continue;
    Check(std::find(kForbidden.begin(), kForbidden.end(), node.name) ==
              kForbidden.end(),
          "the SVG holds a script, a foreignObject or a SMIL element");
    Check(std::find(kAllowed.begin(), kAllowed.end(), node.name) !=
              kAllowed.end(),
          "the SVG holds an element the writer does not use");
    for (const auto& [name, value] : node.attributes) {
      Check(
          name.size() < 2 || (name[0] | 0x20) != 'o' || (name[1] | 0x20) != 'n',
          "the SVG holds an event attribute");
      Check(value.find("url(") == std::string::npos,
            "an attribute of the SVG names a url(");
      if (name != "href" && name != "xlink:href") continue;
      Check(value.size() > 1 && value[0] == '#',
            "an href is no reference into the SVG");
      const auto target = ids.find(value.substr(1));
      Check(target != ids.end(), "an href names an id the SVG lacks");
      Check(nodes[target->second].closed < node.opened,
            "an href names an element that does not end before it");
    }
    if (node.name != "style") continue;
    ++styles;
    std::string css;
    for (const std::size_t child : node.children) {
      Check(nodes[child].name.empty(), "the SVG's style holds an element");
      css += nodes[child].text;
    }
    std::transform(css.begin(), css.end(), css.begin(), [](char byte) {
      return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte | 0x20) : byte;
    });
    for (const std::string_view word :
         {"url(", "@import", "@font-face", "</"}) {
      Check(css.find(word) == std::string::npos,
            "the SVG's style loads something or could end an HTML style");
    }
    // An escape could spell any of those words.
    Check(css.find('\\') == std::string::npos,
          "the SVG's style holds a CSS escape");
  }
  Check(styles == 1, "the SVG does not hold one style");
}

// The frames of one chunk of the SVG.
constexpr std::int64_t kChunkFrames = 32;

// The animation's keyframes, one @keyframes a chunk: hidden (and out of
// the drawing) until its first frame, then each of its frames at its start
// as the chunk's frame number, strictly later each, hidden again when the
// next chunk shows, the last chunk's last frame held at 100%. A frame drawn
// whole after the first of its chunk names itself the base too. Under
// reduced motion one of a chunk's frames stands still. Returns whether
// each frame is drawn whole.
std::vector<bool> CheckKeyframes(std::string_view css, std::int64_t frames) {
  std::vector<bool> whole(static_cast<std::size_t>(frames), false);
  std::int64_t previous = -1;
  const auto percent_before = [&](std::string_view& rest) {
    const std::size_t percent_sign = rest.find('%');
    Check(percent_sign != std::string_view::npos,
          "the keyframes end before every frame has its own");
    const std::optional<std::int64_t> percent =
        PercentMillionths(rest.substr(0, percent_sign));
    Check(percent.has_value(),
          "a keyframe's percentage is no number of at most six decimals");
    rest.remove_prefix(percent_sign + 1);
    return *percent;
  };
  const auto expect = [](std::string_view& rest, const std::string& text,
                         const char* what) {
    Check(rest.starts_with(text), what);
    rest.remove_prefix(text.size());
  };
  for (std::int64_t first = 0; first < frames; first += kChunkFrames) {
    const std::int64_t end = std::min(first + kChunkFrames, frames);
    const std::string open =
        "@keyframes c" + NumberText(first / kChunkFrames) + "{";
    const std::size_t at = css.find(open);
    Check(at != std::string_view::npos &&
              css.find(open, at + 1) == std::string_view::npos,
          "the SVG's style does not hold one @keyframes for a chunk");
    std::string_view rest = css.substr(at + open.size());
    if (first > 0) {
      expect(rest, "0%{visibility:hidden;display:none}",
             "a chunk is not hidden at first");
    }
    std::int64_t base = 0;
    for (std::int64_t f = first; f < end; ++f) {
      const std::int64_t percent = percent_before(rest);
      Check(f > 0 || percent == 0, "the first keyframe is not at 0%");
      // A chunk shows at the offset at which the one before it hides.
      Check(f == first ? percent >= previous : percent > previous,
            "the keyframes' percentages do not increase");
      previous = percent;
      if (f == first) {
        expect(rest,
               f > 0 ? "{visibility:visible;display:inline}"
                     : "{visibility:visible}",
               "a chunk does not show at its first frame");
        whole[static_cast<std::size_t>(f)] = true;
        continue;
      }
      const std::string number = NumberText(f - first);
      expect(rest, "{--n:" + number, "a keyframe does not show its frame");
      if (rest.starts_with(";--b:" + number + "}")) {
        rest.remove_prefix(number.size() + 5);
        whole[static_cast<std::size_t>(f)] = true;
        base = f - first;
      }
      expect(rest, "}", "a keyframe says more than its frame and base");
    }
    const std::int64_t percent = percent_before(rest);
    if (end < frames) {
      Check(percent > previous, "a chunk hides before its last frame ends");
      previous = percent;
      expect(rest, ",100%{visibility:hidden;display:none}}",
             "a chunk is not hidden when the next one shows, and at the end");
    } else {
      Check(percent == 100'000'000, "the last keyframe is not at 100%");
      expect(rest,
             "{visibility:visible;--n:" + NumberText(end - 1 - first) +
                 ";--b:" + NumberText(base) + "}}",
             "the last frame is not held at the end");
    }
  }
  Check(css.find("@keyframes c" + NumberText((frames - 1) / kChunkFrames + 1) +
                 "{") == std::string_view::npos,
        "the SVG's style holds keyframes for a chunk it has not");

  constexpr std::string_view kReduced =
      "@media (prefers-reduced-motion:reduce){.c{animation:none;"
      "visibility:hidden}.p{visibility:visible;--n:";
  const std::size_t reduced = css.find(kReduced);
  Check(reduced != std::string_view::npos,
        "the SVG does not stand still under reduced motion");
  bool one_of_the_frames = false;
  const std::string_view poster = css.substr(reduced + kReduced.size());
  for (std::int64_t k = 0; k < std::min(frames, kChunkFrames); ++k) {
    for (std::int64_t b = 0; b <= k; ++b) {
      one_of_the_frames |=
          poster.starts_with(NumberText(k) + ";--b:" + NumberText(b) + "}}");
    }
  }
  Check(one_of_the_frames,
        "the SVG shows no frame of its own under reduced motion");
  return whole;
}

// Row `text` without the blanks at its end, which a row need not draw.
std::string WithoutEndBlanks(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The row a frame's child stands in: its y (a use or a text), or the y
// of its transform="translate(0 Y)" (any other, whose own y, as a ground
// rect's, places it within its row), in lines of `line_height`; row 0
// with neither.
std::int64_t RowOf(const XmlNode& node, std::int64_t line_height) {
  std::int64_t y = 0;
  const bool moved_by_y = node.name == "use" || node.name == "text";
  if (const std::string* value =
          moved_by_y ? AttributeOf(node, "y") : nullptr) {
    const std::optional<std::int64_t> number = PlainInteger(*value);
    Check(number.has_value(), "a row's y is no whole number");
    y = *number;
  } else if (const std::string* transform = AttributeOf(node, "transform")) {
    constexpr std::string_view kMove = "translate(0 ";
    Check(transform->starts_with(kMove) && transform->ends_with(")"),
          "a row is moved by another transform than down");
    const std::optional<std::int64_t> number = PlainInteger(
        std::string_view(*transform)
            .substr(kMove.size(), transform->size() - kMove.size() - 1));
    Check(number.has_value(), "a row is moved by no whole number");
    y = *number;
  }
  Check(y % line_height == 0, "a row stands between two rows");
  return y / line_height;
}

// The text of text element `node` laid out at its columns: each piece (the
// text itself, or each tspan) at its x in cells of `cell_width` tenths.
std::string LaidOutText(const std::vector<XmlNode>& nodes, std::size_t node,
                        std::int64_t cell_width) {
  std::string text;
  const auto place = [&](const XmlNode& piece, const std::string& part) {
    if (const std::string* x = AttributeOf(piece, "x")) {
      const std::optional<std::int64_t> tenths = Tenths(*x);
      Check(tenths.has_value() && *tenths % cell_width == 0,
            "a piece of text stands off the columns");
      const auto column = static_cast<std::size_t>(*tenths / cell_width);
      Check(column >= text.size(), "a piece of text stands over another");
      text.resize(column, ' ');
    }
    text += part;
  };
  const std::vector<std::size_t> pieces = ChildrenNamed(nodes, node, "tspan");
  if (pieces.empty()) {
    place(nodes[node], TextUnder(nodes, node));
  } else {
    for (const std::size_t piece : pieces) {
      place(nodes[piece], TextUnder(nodes, piece));
    }
  }
  return text;
}

// What a row of a shown frame shows as far as the check can tell: the text
// of a row drawn whole, empty for a blank row, nothing for a row drawn over
// another; without the blanks at its end.
std::optional<std::string> RowText(const std::vector<XmlNode>& nodes,
                                   std::size_t row, std::int64_t cell_width) {
  const XmlNode& node = nodes[row];
  if (node.name == "text") {
    return WithoutEndBlanks(LaidOutText(nodes, row, cell_width));
  }
  Check(node.name == "g", "a row is neither a group, a use nor a text");
  if (node.children.empty()) return std::string();
  if (nodes[node.children.front()].name == "use") return std::nullopt;
  const std::vector<std::size_t> texts = ChildrenNamed(nodes, row, "text");
  Check(texts.size() <= 1, "a row holds more than one text");
  if (texts.empty()) return std::string();
  return WithoutEndBlanks(LaidOutText(nodes, texts[0], cell_width));
}

}  // namespace

void CheckSvg(std::string_view frame_file, const PlayerChoices& player,
              const Converted& converted) {
  const ConversionSettings& settings = player.choices.settings;
  const std::vector<XmlNode> nodes = ReadXml(converted.page);
  std::unordered_map<std::string, std::size_t> ids;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (const std::string* id = AttributeOf(nodes[i], "id")) {
      Check(ids.emplace(*id, i).second, "the SVG defines an id twice");
    }
  }
  CheckSvgSafety(nodes, ids);

  const XmlNode& root = nodes[0];
  const std::string* xmlns = AttributeOf(root, "xmlns");
  Check(root.name == "svg" && xmlns != nullptr &&
            *xmlns == "http://www.w3.org/2000/svg",
        "the SVG's root is no svg element of the SVG namespace");
  const std::vector<std::size_t> titles = ChildrenNamed(nodes, 0, "title");
  Check(titles.size() == 1, "the SVG does not hold one title");
  const std::string title = TextUnder(nodes, titles[0]);
  if (!player.expected_title.empty()) {
    Check(title == player.expected_title, "the SVG's title is another");
  }
  Check(IsControlFreeUtf8(title), "the SVG's title holds a control character");
  const std::string* view_box = AttributeOf(root, "viewBox");
  const std::string* root_width = AttributeOf(root, "width");
  const std::string* root_height = AttributeOf(root, "height");
  Check(view_box != nullptr && root_width != nullptr &&
            root_height != nullptr &&
            *view_box == "0 0 " + *root_width + " " + *root_height,
        "the SVG's viewBox is not its size");

  // The frames as the independent line splitter makes them, as for the
  // player page.
  CellFrames cells = ExpectedCellFrames(frame_file, settings);
  const std::string_view data = cells.data;
  ExpectedReel& expected = cells.reel;
  const RunResult& run = converted.run;
  Check(run.frame_count == static_cast<std::int64_t>(cells.frames_in_file),
        "the run found another number of frames than the frame file holds");
  const std::int64_t height = cells.height;
  Check(run.frame_height == height, "the run found another frame height");
  const auto expected_frames =
      static_cast<std::int64_t>(expected.frames.size());
  const std::int64_t frames = IntegerAttribute(
      root, "data-frames", "the SVG's data-frames is no count");
  Check(frames >= 1 && frames <= expected_frames,
        "the SVG shows more frames than the frame file holds, or none");
  Check(settings.still_frame == 0 || frames == 1,
        "a still SVG shows more than one frame");

  const std::int64_t line_height = IntegerAttribute(
      root, "data-line-height", "the SVG's data-line-height is no count");
  Check(line_height > 0, "the SVG's lines have no height");
  const std::vector<std::size_t> windows = ChildrenNamed(nodes, 0, "svg");
  Check(windows.size() == 1, "the SVG does not hold one window");
  const XmlNode& window = nodes[windows[0]];
  const std::int64_t screen_height = IntegerAttribute(
      window, "height", "the SVG's window has no height in px");
  Check(screen_height == std::max<std::int64_t>(height, 1) * line_height,
        "the SVG's window is not one frame high");

  // The reel: the <g class="reel"> in the window, in chunks of frames,
  // one group per frame.
  std::size_t reel = 0;
  std::size_t reels = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string* class_name = AttributeOf(nodes[i], "class");
    if (nodes[i].name == "g" && class_name != nullptr &&
        *class_name == "reel") {
      reel = i;
      ++reels;
    }
  }
  Check(reels == 1 && nodes[reel].opened > window.opened &&
            nodes[reel].closed < window.closed,
        "the SVG's window does not hold one reel");
  std::vector<std::size_t> shown_frames;
  const std::vector<std::size_t>& chunks = nodes[reel].children;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    const XmlNode& chunk = nodes[chunks[c]];
    Check(chunk.name == "g", "the reel holds something but chunks");
    Check(c + 1 == chunks.size() ||
              chunk.children.size() == static_cast<std::size_t>(kChunkFrames),
          "a chunk but the last holds another number of frames");
    for (const std::size_t child : chunk.children) {
      Check(nodes[child].name == "g", "a chunk holds something but frames");
      Check(nodes[child].children.size() <= static_cast<std::size_t>(height),
            "a frame of the reel has more rows than a frame");
      shown_frames.push_back(child);
    }
  }
  Check(static_cast<std::int64_t>(shown_frames.size()) == frames,
        "the reel does not hold data-frames frames");

  std::string css;
  for (const std::size_t style : ChildrenNamed(nodes, 0, "style")) {
    css += TextUnder(nodes, style);
  }
  std::vector<bool> drawn_whole(static_cast<std::size_t>(frames), true);
  if (frames > 1) {
    drawn_whole = CheckKeyframes(css, frames);
  } else {
    Check(css.find("@keyframes") == std::string::npos &&
              css.find("animation") == std::string::npos,
          "an SVG of one frame is animated");
  }

  // As for the player page, a count line longer than 255 bytes reads as a
  // number to the converter and not to the splitter.
  if (HasLineLongerThan255(data)) return;
  if (frames > 1) {
    std::int64_t total = 0;
    for (const int ticks : expected.ticks) total += ticks;
    const LoopSetting& loop = settings.loop;
    const std::string plays =
        loop.kind == LoopSetting::Kind::kForever ? "infinite"
        : loop.kind == LoopSetting::Kind::kOnce
            ? "1 forwards"
            : NumberText(std::max<std::int64_t>(loop.times, 1)) + " forwards";
    Check(css.find(".c{animation:" + NumberText(total * player.expected_tick) +
                   "ms step-end " + plays + "}") != std::string::npos,
          "the SVG's animation does not last the frame file's ticks");
  }

  if (!IsPlainText(data)) return;
  const std::size_t width = TrimToShownRows(expected.frames, height);
  const std::string* cell_width_text = AttributeOf(root, "data-cell-width");
  const std::optional<std::int64_t> cell_width =
      cell_width_text != nullptr ? Tenths(*cell_width_text) : std::nullopt;
  const std::string* window_width = AttributeOf(window, "width");
  Check(
      cell_width.has_value() && window_width != nullptr &&
          *window_width == TenthsText(std::max<std::int64_t>(
                                          static_cast<std::int64_t>(width), 1) *
                                      *cell_width),
      "the SVG's window is not as wide as the longest row");
  const std::int64_t cell_tenths = Tenths(*cell_width_text).value_or(1);

  // What each shown frame's rows show, where the check can tell. A frame
  // drawn as its changes leaves the rows it does not draw (empty groups, or
  // none at the bottom) as the frame before showed them; a row it draws is
  // drawn over that row.
  std::vector<std::vector<std::optional<std::string>>> shown;
  for (std::size_t j = 0; j < shown_frames.size(); ++j) {
    const std::size_t frame = shown_frames[j];
    const bool whole = drawn_whole[j];
    std::vector<std::optional<std::string>> rows(
        static_cast<std::size_t>(height), std::string());
    if (!whole) rows = shown.back();
    std::vector<char> placed(static_cast<std::size_t>(height), 0);
    for (std::size_t row : nodes[frame].children) {
      // The cursor stands after the rows, at its cell.
      const std::string* class_name = AttributeOf(nodes[row], "class");
      if (class_name != nullptr && *class_name == "k") continue;
      const std::int64_t place = RowOf(nodes[row], line_height);
      Check(place >= 0 && place < height, "a row stands past the frame");
      const auto r = static_cast<std::size_t>(place);
      Check(!placed[r], "two rows of a frame stand in one place");
      placed[r] = 1;
      if (!whole) {
        rows[r] = std::nullopt;
        continue;
      }
      if (nodes[row].name == "use") {
        // The safety check has found every href's element.
        const std::string* href = AttributeOf(nodes[row], "href");
        Check(href != nullptr, "a frame's use names no row");
        row = ids.at(href->substr(1));
        Check(nodes[row].parent != XmlNode::kNoParent &&
                  nodes[nodes[row].parent].name == "defs",
              "a frame uses a row that is not defined in <defs>");
      }
      rows[r] = RowText(nodes, row, cell_tenths);
    }
    shown.push_back(std::move(rows));
  }
  // Each frame's rows as a number, alike frames alike, so that a file of
  // many alike frames is compared quickly; a shown frame with a row drawn
  // over another has none and is compared row by row.
  std::unordered_map<std::string, int> contents;
  std::vector<int> expected_content;
  for (std::vector<std::string>& rows : expected.frames) {
    std::string key;
    for (std::string& row : rows) {
      row = WithoutEndBlanks(std::move(row));
      key += row + '\0';
    }
    expected_content.push_back(
        contents.emplace(std::move(key), static_cast<int>(contents.size()))
            .first->second);
  }
  constexpr int kRowsDrawnOver = -1;
  constexpr int kNoFrameOfTheFile = -2;
  std::vector<int> shown_content;
  for (const std::vector<std::optional<std::string>>& rows : shown) {
    std::string key;
    bool known = true;
    for (const std::optional<std::string>& row : rows) {
      known = known && row.has_value();
      if (known) key += *row + '\0';
    }
    const auto found = contents.find(key);
    shown_content.push_back(!known                    ? kRowsDrawnOver
                            : found != contents.end() ? found->second
                                                      : kNoFrameOfTheFile);
  }
  const auto matches = [&](std::size_t j, std::size_t i) {
    if (shown_content[j] != kRowsDrawnOver) {
      return shown_content[j] == expected_content[i];
    }
    for (std::size_t r = 0; r < shown[j].size(); ++r) {
      if (shown[j][r] && *shown[j][r] != expected.frames[i][r]) return false;
    }
    return true;
  };
  if (settings.still_frame > 0) {
    const auto still = static_cast<std::size_t>(
        std::clamp<std::int64_t>(settings.still_frame, 1, expected_frames) - 1);
    Check(matches(0, still), "the still SVG shows another frame");
    return;
  }
  // The shown frames are the frame file's, a frame joined to the one before
  // it where the two are alike. Which alike frames are joined depends on
  // how the rows were read, so every way is followed: a run of alike frames
  // of the file is shown as 1 to all of its frames, and `ways` holds how
  // many shown frames the runs so far can have taken.
  std::vector<std::size_t> ways = {0};
  for (std::size_t first = 0; first < expected.frames.size();) {
    std::size_t length = 1;
    while (first + length < expected.frames.size() &&
           expected_content[first + length] == expected_content[first]) {
      ++length;
    }
    // From a shown frame p on, `alike[p - low]` frames match the run; the
    // run then takes 1 to that many of them, at most its length.
    const std::size_t low = ways.front();
    const std::size_t high = std::min(ways.back() + length, shown.size());
    std::vector<std::size_t> alike(high - low + 1, 0);
    for (std::size_t p = high; p-- > low;) {
      if (matches(p, first)) alike[p - low] = 1 + alike[p + 1 - low];
    }
    // How many of the ways reach each count, as differences.
    std::vector<std::int64_t> reached(high - low + 2, 0);
    for (const std::size_t p : ways) {
      const std::size_t most = std::min(alike[p - low], length);
      if (most == 0) continue;
      ++reached[p + 1 - low];
      --reached[p + most + 1 - low];
    }
    ways.clear();
    std::int64_t open = 0;
    for (std::size_t k = 0; k < reached.size(); ++k) {
      open += reached[k];
      if (open > 0) ways.push_back(low + k);
    }
    Check(!ways.empty(),
          "the SVG shows other frames than the frame file holds");
    first += length;
  }
  Check(ways.back() == shown.size(),
        "the SVG shows other frames than the frame file holds");
}

}  // namespace textreel::fuzz
