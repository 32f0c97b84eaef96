// The player page read back: the template's pieces, the title's character
// references, and the reel data's styles, rows and frames, each checked as
// it is read.

#include "fuzz/player_page_check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "converter/player/player_assets.h"
#include "converter/reading/framer.h"
#include "converter/settings.h"
#include "fuzz/cell_frames.h"
#include "fuzz/check.h"
#include "fuzz/oracles/base64.h"
#include "fuzz/oracles/decimal.h"
#include "fuzz/oracles/framing.h"
#include "fuzz/oracles/gzip.h"
#include "fuzz/oracles/json.h"
#include "fuzz/oracles/utf8.h"

namespace textreel::fuzz {
namespace {

// The page's template cut at its placeholders: piece k is the text before
// placeholder k, the last piece the text after the last placeholder.
struct PageTemplate {
  std::vector<std::string_view> texts;
  std::vector<std::string_view> placeholders;
};

constexpr std::array<std::string_view, 5> kPlaceholders = {
    "{{CSP}}", "{{TITLE}}", "{{STYLE}}", "{{SCRIPT}}", "{{DATA}}"};

const PageTemplate& TemplatePieces() {
  static const PageTemplate* pieces = [] {
    auto* cut = new PageTemplate;
    std::string_view rest = player::kPageTemplate;
    for (;;) {
      const std::size_t open = rest.find("{{");
      if (open == std::string_view::npos) break;
      const std::size_t close = rest.find("}}", open);
      Check(close != std::string_view::npos, "the template has an open {{");
      cut->texts.push_back(rest.substr(0, open));
      cut->placeholders.push_back(rest.substr(open, close + 2 - open));
      rest.remove_prefix(close + 2);
    }
    cut->texts.push_back(rest);
    for (const std::string_view name : kPlaceholders) {
      Check(std::count(cut->placeholders.begin(), cut->placeholders.end(),
                       name) == 1,
            "the template does not hold each placeholder once");
    }
    Check(cut->placeholders.size() == kPlaceholders.size(),
          "the template holds a placeholder the page writer does not fill");
    // A value that is not known beforehand ends where the template's next
    // text begins, so that text must not be empty.
    for (std::size_t k = 0; k < cut->placeholders.size(); ++k) {
      Check(!cut->texts[k + 1].empty(), "two placeholders side by side");
    }
    return cut;
  }();
  return *pieces;
}

// The values a page gives the template's placeholders.
struct PageValues {
  std::string_view policy;
  std::string_view title;
  std::string_view data;
};

// Takes the page apart along the template: every byte outside the values
// is the template's, and the style and the script are the embedded ones.
PageValues FilledPlaceholders(std::string_view page) {
  const PageTemplate& pieces = TemplatePieces();
  PageValues values;
  std::size_t at = 0;
  for (std::size_t k = 0; k < pieces.texts.size(); ++k) {
    Check(page.substr(at, pieces.texts[k].size()) == pieces.texts[k],
          "the player page differs from its template");
    at += pieces.texts[k].size();
    if (k == pieces.placeholders.size()) break;
    const std::string_view name = pieces.placeholders[k];
    if (name == "{{STYLE}}" || name == "{{SCRIPT}}") {
      const std::string_view embedded =
          name == "{{STYLE}}" ? player::kPlayerStyle : player::kPlayerScript;
      Check(page.substr(at, embedded.size()) == embedded,
            "the player page's style or script is not the embedded one");
      at += embedded.size();
      continue;
    }
    const std::size_t end = page.find(pieces.texts[k + 1], at);
    Check(end != std::string_view::npos,
          "the player page lacks a part of its template");
    const std::string_view value = page.substr(at, end - at);
    (name == "{{CSP}}"     ? values.policy
     : name == "{{TITLE}}" ? values.title
                           : values.data) = value;
    at = end;
  }
  Check(at == page.size(), "the player page goes on after its template");
  return values;
}

// The HTML text of the title, its character references read. Fails on a
// raw < > " ' or an & that starts no reference.
std::string UnescapeHtmlTitle(std::string_view html) {
  struct Reference {
    std::string_view name;
    char byte;
  };
  constexpr Reference kNamed[] = {{"&amp;", '&'},   {"&lt;", '<'},
                                  {"&gt;", '>'},    {"&quot;", '"'},
                                  {"&apos;", '\''}, {"&#39;", '\''}};
  std::string text;
  for (std::size_t i = 0; i < html.size();) {
    const char byte = html[i];
    Check(byte != '<' && byte != '>' && byte != '"' && byte != '\'',
          "the page's title holds a raw < > \" or '");
    if (byte != '&') {
      text += byte;
      ++i;
      continue;
    }
    const Reference* found = nullptr;
    for (const Reference& reference : kNamed) {
      if (html.substr(i, reference.name.size()) == reference.name) {
        found = &reference;
      }
    }
    Check(found != nullptr, "the page's title holds a raw &");
    text += found->byte;
    i += found->name.size();
  }
  return text;
}

struct PageStyle {
  std::int64_t foreground = -1;
  std::int64_t background = -1;
  std::int64_t flags = 0;
};

struct PageRow {
  // Spelled as a string: each code point one cell in style 0.
  bool plain = true;
  std::string text;
};

// The reel's data, its shape checked.
struct PageReel {
  std::string title;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t tick = 0;
  LoopSetting loop;
  std::int64_t poster = 0;
  std::vector<PageRow> rows;
  // Each frame's rows from the top, as indexes into `rows`.
  std::vector<std::vector<std::size_t>> frames;
  std::vector<std::int64_t> durations;
};

PageStyle ReadStyle(const JsonValue& value) {
  const JsonValue& style = ArrayOf(value, "a style is no array");
  Check(style.items.size() == 3, "a style is not three numbers");
  PageStyle read;
  read.foreground = IntegerIn(style.items[0], -1, 0xFFFFFF,
                              "a style's colour is neither -1 nor RGB");
  read.background = IntegerIn(style.items[1], -1, 0xFFFFFF,
                              "a style's colour is neither -1 nor RGB");
  read.flags = IntegerIn(style.items[2], 0, 63, "a style's flags are not 0-63");
  return read;
}

// Checks one row of the data and returns it; `distinct` holds what the
// rows before it stand for.
PageRow ReadRow(const JsonValue& value, const std::vector<PageStyle>& styles,
                std::int64_t width, std::unordered_set<std::string>& distinct) {
  PageRow row;
  std::string shape;
  const JsonValue* runs = nullptr;
  if (value.kind == JsonValue::Kind::kString) {
    row.text = value.text;
  } else {
    const JsonValue& parts =
        ArrayOf(value, "a row is neither string nor array");
    Check(parts.items.size() == 3, "a row's array is not [text, shape, runs]");
    row.plain = false;
    row.text = StringOf(parts.items[0], "a row's text is no string");
    shape = StringOf(parts.items[1], "a row's shape is no string");
    runs = &ArrayOf(parts.items[2], "a row's runs are no array");
  }
  const std::u32string code_points = CodePoints(row.text);
  for (const char32_t code_point : code_points) {
    Check(code_point >= 0x20 && code_point != 0x7F && code_point != 0xFFFE &&
              code_point != 0xFFFF,
          "a row holds a control character, DEL, U+FFFE or U+FFFF");
  }

  // Each cell's code points and columns; every cell one of each when the
  // shape is empty.
  std::vector<int> cell_code_points;
  std::int64_t columns = 0;
  if (shape.empty()) {
    cell_code_points.assign(code_points.size(), 1);
    columns = static_cast<std::int64_t>(code_points.size());
  } else {
    std::size_t taken = 0;
    for (const char code : shape) {
      const int value_of_code = static_cast<unsigned char>(code) - 48;
      Check(value_of_code >= 0 && value_of_code <= 63,
            "a row's shape holds a character that is no cell");
      cell_code_points.push_back((value_of_code >> 1) + 1);
      columns += (value_of_code & 1) + 1;
      taken += static_cast<std::size_t>(cell_code_points.back());
    }
    Check(taken == code_points.size(),
          "a row's shape does not add up to its text's code points");
  }
  Check(columns <= width, "a row is wider than the reel");

  // Each cell's style.
  std::vector<std::size_t> cell_styles(cell_code_points.size(), 0);
  std::string runs_key;
  if (runs != nullptr && !runs->items.empty()) {
    Check(runs->items.size() % 2 == 0, "a row's runs are not pairs");
    std::size_t cell = 0;
    for (std::size_t k = 0; k < runs->items.size(); k += 2) {
      const auto style = static_cast<std::size_t>(IntegerIn(
          runs->items[k], 0, static_cast<std::int64_t>(styles.size()) - 1,
          "a row's run names no style"));
      const auto cells = static_cast<std::size_t>(IntegerIn(
          runs->items[k + 1], 1, static_cast<std::int64_t>(cell_styles.size()),
          "a row's run covers no cells or too many"));
      Check(cell + cells <= cell_styles.size(),
            "a row's runs cover more cells than it has");
      std::fill_n(cell_styles.begin() + static_cast<std::ptrdiff_t>(cell),
                  cells, style);
      cell += cells;
    }
    Check(cell == cell_styles.size(), "a row's runs do not cover its cells");
  }
  // A plain blank at the end is the padding's, so the row leaves it out.
  if (!cell_code_points.empty() && cell_code_points.back() == 1 &&
      code_points.back() == U' ') {
    const PageStyle& style = styles[cell_styles.back()];
    Check(style.background != -1 || (style.flags & (8 | 16 | 32)) != 0,
          "a row ends in a plain blank");
  }

  // What the row stands for, however spelled: text, shape and styles,
  // each left empty when it is the plain one.
  std::string key = row.text;
  key += '\0';
  if (std::any_of(cell_code_points.begin(), cell_code_points.end(),
                  [](int n) { return n != 1; }) ||
      columns != static_cast<std::int64_t>(cell_code_points.size())) {
    key += shape;
  }
  key += '\0';
  if (std::any_of(cell_styles.begin(), cell_styles.end(),
                  [](std::size_t s) { return s != 0; })) {
    for (const std::size_t style : cell_styles) key += NumberText(style) + ',';
  }
  Check(distinct.insert(std::move(key)).second, "two rows stand for one row");
  return row;
}

// Reads frame `frame`'s string of row tokens into row indexes.
std::vector<std::size_t> ReadFrame(std::string_view tokens, std::size_t frame,
                                   std::size_t height, std::size_t row_count,
                                   const std::vector<std::size_t>* before,
                                   std::size_t& introduced) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < tokens.size();) {
    Check(rows.size() < height, "a frame has more rows than the height");
    const char token = tokens[i];
    if (token == '.') {
      Check(frame > 0 && before != nullptr, "a '.' in the first frame");
      Check(rows.size() < before->size(),
            "a '.' past the rows of the frame before");
      rows.push_back((*before)[rows.size()]);
      ++i;
    } else if (token == '+') {
      Check(introduced < row_count, "a '+' introduces a row there is not");
      rows.push_back(introduced++);
      ++i;
    } else {
      std::size_t index = 0;
      const std::size_t start = i;
      for (; i < tokens.size() && tokens[i] != ','; ++i) {
        const char digit = tokens[i];
        Check((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'z'),
              "a frame's row index is not base 36");
        Check(index < row_count, "a frame's row index is too large");
        index = index * 36 + static_cast<std::size_t>(
                                 digit <= '9' ? digit - '0' : digit - 'a' + 10);
      }
      Check(i < tokens.size() && i > start,
            "a frame's row index is not closed");
      Check(tokens[start] != '0' || i == start + 1,
            "a frame's row index has a leading zero");
      Check(index < introduced, "a frame names a row not yet introduced");
      rows.push_back(index);
      ++i;
    }
  }
  // A frame of fewer rows shows empty rows past its own.
  return rows;
}

// Checks the reel's data against player/README.md and returns it.
PageReel ReadReelData(std::string_view json) {
  const JsonValue root = ReadJson(json);
  Check(root.kind == JsonValue::Kind::kObject, "the reel data is no object");
  constexpr std::array<std::string_view, 11> kMembers = {
      "version", "title",  "width", "height", "tick",     "loop",
      "poster",  "styles", "rows",  "frames", "durations"};
  Check(root.members.size() == kMembers.size(),
        "the reel data has other members than its eleven");
  const auto member = [&](std::string_view name) -> const JsonValue& {
    for (const JsonMember& each : root.members) {
      if (each.name == name) return each.value;
    }
    Fail("the reel data lacks one of its members");
  };
  for (const JsonMember& each : root.members) {
    Check(std::find(kMembers.begin(), kMembers.end(), each.name) !=
              kMembers.end(),
          "the reel data has a member it should not");
  }

  PageReel reel;
  IntegerIn(member("version"), 1, 1, "the reel data's version is not 1");
  reel.title = StringOf(member("title"), "the reel's title is no string");
  reel.width = IntegerIn(member("width"), 0, kMaxPlayerLinesPerFrame,
                         "the reel's width is not 0-1000");
  reel.height = IntegerIn(member("height"), 1, kMaxPlayerLinesPerFrame,
                          "the reel's height is not 1-1000");
  reel.tick = IntegerIn(member("tick"), kMinDelay, kMaxDelay,
                        "the reel's tick is not 1-10000");
  const JsonValue& loop = member("loop");
  if (loop.kind == JsonValue::Kind::kString) {
    Check(loop.text == "forever" || loop.text == "once",
          "the reel's loop is neither \"forever\" nor \"once\"");
    reel.loop.kind = loop.text == "forever" ? LoopSetting::Kind::kForever
                                            : LoopSetting::Kind::kOnce;
  } else {
    reel.loop.kind = LoopSetting::Kind::kTimes;
    reel.loop.times =
        IntegerIn(loop, 1, INT64_MAX, "the reel's loop is no text nor a count");
  }

  const JsonValue& styles_json = ArrayOf(member("styles"), "no style array");
  Check(!styles_json.items.empty(), "the reel has no style 0");
  std::vector<PageStyle> styles;
  for (const JsonValue& style : styles_json.items) {
    styles.push_back(ReadStyle(style));
  }
  Check(styles[0].foreground == -1 && styles[0].background == -1 &&
            styles[0].flags == 0,
        "style 0 is not [-1, -1, 0]");

  std::unordered_set<std::string> distinct;
  for (const JsonValue& row : ArrayOf(member("rows"), "no row array").items) {
    reel.rows.push_back(ReadRow(row, styles, reel.width, distinct));
  }

  const JsonValue& frames = ArrayOf(member("frames"), "no frame array");
  Check(!frames.items.empty(), "the reel has no frame");
  std::size_t introduced = 0;
  for (std::size_t f = 0; f < frames.items.size(); ++f) {
    reel.frames.push_back(
        ReadFrame(StringOf(frames.items[f], "a frame is no string"), f,
                  static_cast<std::size_t>(reel.height), reel.rows.size(),
                  f > 0 ? &reel.frames[f - 1] : nullptr, introduced));
  }
  Check(introduced == reel.rows.size(), "a row is never introduced");

  for (const JsonValue& ticks :
       ArrayOf(member("durations"), "no duration array").items) {
    reel.durations.push_back(IntegerIn(ticks, 1, kMaxFrameTicks,
                                       "a frame's duration is not 1-10000"));
  }
  Check(reel.durations.size() == reel.frames.size(),
        "not one duration per frame");
  reel.poster = IntegerIn(member("poster"), 0,
                          static_cast<std::int64_t>(reel.frames.size()) - 1,
                          "the poster frame is not one of the frames");
  return reel;
}

}  // namespace

void CheckPlayerPage(std::string_view frame_file, const PlayerChoices& player,
                     const Converted& converted) {
  const ConversionSettings& settings = player.choices.settings;
  const PageValues values = FilledPlaceholders(converted.page);

  Check(values.policy.find_first_of("\"<>&") == std::string_view::npos,
        "the page's policy holds a byte its attribute cannot");
  const auto names = [&](std::string_view directive, std::string_view hash) {
    const std::string source =
        std::string(directive) + " '" + std::string(hash) + "'";
    return values.policy.find(source) != std::string_view::npos;
  };
  Check(names("default-src", "none") &&
            names("script-src", player::kScriptHash) &&
            names("style-src", player::kStyleHash),
        "the page's policy does not name the script's and the style's hashes");

  const std::string title = UnescapeHtmlTitle(values.title);
  const PageReel reel = ReadReelData(Gunzip(DecodeBase64(values.data)));
  // A page without a heading is still named.
  Check(title == reel.title || (reel.title.empty() && !title.empty()),
        "the page's title and the data's differ");
  if (!player.expected_title.empty()) {
    Check(title == player.expected_title, "the page's title is another");
  }
  Check(IsControlFreeUtf8(title), "the page's title is no UTF-8 text");

  const RunResult& run = converted.run;
  const auto frames = static_cast<std::int64_t>(reel.frames.size());
  Check(reel.width == run.frame_width && reel.height == run.frame_height &&
            frames == std::max<std::int64_t>(run.frame_count, 1),
        "the data's size is not the run's");
  Check(reel.tick == player.expected_tick, "the data's tick is another");
  Check(reel.loop.kind == settings.loop.kind &&
            (reel.loop.kind != LoopSetting::Kind::kTimes ||
             reel.loop.times == settings.loop.times),
        "the data's loop is another");
  Check(reel.poster ==
            std::clamp<std::int64_t>(settings.poster_frame, 1, frames) - 1,
        "the data's poster frame is another");

  // The frames as the independent line splitter makes them.
  CellFrames cells = ExpectedCellFrames(frame_file, settings);
  const std::string_view data = cells.data;
  ExpectedReel& expected = cells.reel;
  const std::int64_t height = cells.height;
  Check(reel.frames.size() == expected.frames.size(),
        "the data has another number of frames than the frame file");
  Check(reel.height == height, "the data's height is not the frame file's");
  // A count line longer than 255 bytes reads as a number to the player
  // and not to the splitter, which cuts it.
  if (HasLineLongerThan255(data)) return;
  Check(std::equal(reel.durations.begin(), reel.durations.end(),
                   expected.ticks.begin(), expected.ticks.end()),
        "the data's durations are not the frame file's");

  if (!IsPlainText(data)) return;
  const std::size_t width = TrimToShownRows(expected.frames, height);
  for (std::size_t f = 0; f < expected.frames.size(); ++f) {
    const std::vector<std::string>& rows = expected.frames[f];
    const std::vector<std::size_t>& own = reel.frames[f];
    for (std::size_t r = 0; r < std::max(rows.size(), own.size()); ++r) {
      // Past a frame's own rows the player shows the empty row.
      const PageRow empty;
      const PageRow& shown = r < own.size() ? reel.rows[own[r]] : empty;
      Check(shown.plain, "a row of plain text is not spelled as a string");
      Check(shown.text == (r < rows.size() ? rows[r] : std::string()),
            "a row is not the frame file's line");
    }
  }
  Check(reel.width == static_cast<std::int64_t>(width),
        "the data's width is not the longest row's");
}

}  // namespace textreel::fuzz
