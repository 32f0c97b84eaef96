#include "converter/svg/svg_document.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "converter/svg/svg_writer.h"

namespace textreel::svg {

namespace {

using text::PlayOptions;

// An offset in kPercentUnits as a percentage with at most six decimals:
// 12345678 as "12.345678", 50000000 as "50".
void AppendPercent(std::string& out, std::int64_t units) {
  AppendNumber(out, units / 1'000'000);
  std::int64_t fraction = units % 1'000'000;
  if (fraction == 0) return;
  std::array<char, 6> digits;
  for (std::size_t k = digits.size(); k-- > 0; fraction /= 10) {
    digits[k] = static_cast<char>('0' + fraction % 10);
  }
  std::size_t used = digits.size();
  while (digits[used - 1] == '0') --used;
  out += '.';
  out.append(digits.data(), used);
}

// The fonts of the text, and the colour emoji fonts, which only the cells
// that may hold an emoji name (class "e"): a renderer that shapes text with
// Pango takes a colour emoji font it is given for '#', '*' and the digits,
// whose glyphs there are emoji of other widths.
constexpr std::string_view kFontStack =
    "\"DejaVu Sans Mono\",Menlo,Consolas,\"Liberation Mono\",\"Noto Sans "
    "Mono\",\"Courier New\"";
constexpr std::string_view kEmojiFonts =
    "\"Noto Color Emoji\",\"Apple Color Emoji\",\"Segoe UI Emoji\"";

// A drawing with no id: a whole row as it is spelled, a row drawn over
// another as a group that uses the other first.
void AppendDrawing(std::string& out, const FramePlan& plan,
                   const Definitions& definitions, std::size_t index,
                   DrawingSpeller& speller) {
  const Drawing& drawing = plan.drawings[index];
  if (drawing.base < 0) {
    speller.AppendBody(out, drawing);
    return;
  }
  out += "<g><use href=\"#";
  AppendRowId(out,
              static_cast<std::size_t>(
                  definitions.ids[static_cast<std::size_t>(drawing.base)]));
  out += "\"/>";
  speller.AppendBody(out, drawing);
  out += "</g>";
}

// The id of cursor drawing `number`: "_k" and a row's id, which the ids
// of rows (a letter first) and the title's ("_t") never are.
void AppendCursorId(std::string& out, std::int64_t number) {
  out += "_k";
  AppendRowId(out, static_cast<std::size_t>(number));
}

// The transform attribute that moves a cursor's drawing to its cell;
// nothing for the first cell.
void AppendCursorMove(std::string& out, const CursorDrawings::Placed& placed) {
  if (placed.column == 0 && placed.row == 0) return;
  out += " transform=\"translate(";
  AppendTenths(out, std::int64_t{placed.column} * kCellWidthTenths);
  out += ' ';
  AppendNumber(out, std::int64_t{placed.row} * kLineHeight);
  out += ")\"";
}

// Appends `element`, one element as a row is spelled, moved down to row
// `row`: a <use> or a <text> by its y, any other by a transform.
void AppendMoved(std::string& out, std::string_view element, int row) {
  if (row == 0) {
    out += element;
    return;
  }
  const std::size_t name_end = element.find_first_of(" />", 1);
  const bool group =
      !element.starts_with("<use") && !element.starts_with("<text");
  out.append(element.substr(0, name_end));
  out += group ? " transform=\"translate(0 " : " y=\"";
  AppendNumber(out, std::int64_t{row} * kLineHeight);
  out += group ? ")\"" : "\"";
  out.append(element.substr(name_end));
}

}  // namespace

void DrawingSpeller::AppendBody(std::string& out, const Drawing& drawing) {
  if (drawing.kind == Drawing::Kind::kRow) {
    SpellRow(reel_.row(drawing.row), classes_, scratch_, out);
  } else {
    SpellOverlay(reel_.row(drawing.under), reel_.row(drawing.row), classes_,
                 scratch_, out);
  }
}

CursorDrawings DrawCursors(const text::TextReel& reel,
                           const std::vector<ShownFrame>& frames, int height,
                           const StyleClasses& classes) {
  CursorDrawings cursors;
  cursors.of_frame.assign(frames.size(), -1);
  if (reel.cursors.empty()) return cursors;
  std::unordered_map<std::string, std::size_t> drawing_numbers;
  // A place and a drawing in one key: the column and the row in 20 bits
  // each, which hold kMaxColumns and the rows of a screen.
  std::unordered_map<std::uint64_t, std::int64_t> placed_numbers;
  std::vector<std::int64_t> uses;
  RowScratch scratch;
  std::string spelled;
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const std::optional<text::FrameCursor> cursor = text::DrawnCursor(
        reel, static_cast<std::int64_t>(frames[f].first_row /
                                        static_cast<std::size_t>(height)));
    if (!cursor) continue;
    spelled.clear();
    const int column =
        SpellCursor(reel.row(RowAt(reel, frames[f].first_row, cursor->row)),
                    *cursor, classes, scratch, spelled);
    const auto [drawing, new_drawing] =
        drawing_numbers.try_emplace(spelled, cursors.drawings.size());
    if (new_drawing) cursors.drawings.push_back(spelled);
    const std::uint64_t key = std::uint64_t{drawing->second} << 40 |
                              std::uint64_t(column) << 20 |
                              std::uint64_t(cursor->row);
    const auto [place, new_place] = placed_numbers.try_emplace(
        key, static_cast<std::int64_t>(cursors.placed.size()));
    if (new_place) {
      cursors.placed.push_back({drawing->second, column, cursor->row, -1});
      uses.push_back(0);
    }
    ++uses[static_cast<std::size_t>(place->second)];
    cursors.of_frame[f] = place->second;
  }
  // Ids for the cursors shown more than once in one place, then for the
  // drawings of two or more of the others.
  std::int64_t next_id = 0;
  std::vector<std::int64_t> shown_once(cursors.drawings.size(), 0);
  for (std::size_t k = 0; k < cursors.placed.size(); ++k) {
    if (uses[k] > 1) {
      cursors.placed[k].id = next_id++;
    } else {
      ++shown_once[cursors.placed[k].drawing];
    }
  }
  for (const std::int64_t count : shown_once) {
    cursors.drawing_ids.push_back(count > 1 ? next_id++ : -1);
  }
  return cursors;
}

void AppendCursorDefinitions(std::string& out, const CursorDrawings& cursors) {
  for (std::size_t k = 0; k < cursors.drawings.size(); ++k) {
    if (cursors.drawing_ids[k] < 0) continue;
    out += "<g id=\"";
    AppendCursorId(out, cursors.drawing_ids[k]);
    out += "\">";
    out += cursors.drawings[k];
    out += "</g>";
  }
  for (const CursorDrawings::Placed& placed : cursors.placed) {
    if (placed.id < 0) continue;
    out += "<g id=\"";
    AppendCursorId(out, placed.id);
    out += '"';
    AppendCursorMove(out, placed);
    out += '>';
    out += cursors.drawings[placed.drawing];
    out += "</g>";
  }
}

Definitions NumberDefinitions(const FramePlan& plan) {
  Definitions definitions;
  definitions.ids.assign(plan.drawings.size(), -1);
  std::int64_t next_id = 0;
  // Gives a drawing its id, and its base first a place in <defs>.
  const auto define = [&](std::size_t index) {
    if (definitions.ids[index] >= 0) return;
    definitions.ids[index] = next_id++;
    const std::int64_t base = plan.drawings[index].base;
    if (base >= 0 && definitions.ids[static_cast<std::size_t>(base)] < 0) {
      // A base is always a whole row: it has no base of its own.
      definitions.ids[static_cast<std::size_t>(base)] = next_id++;
      definitions.order.push_back(static_cast<std::size_t>(base));
    }
    definitions.order.push_back(index);
  };
  for (const std::int64_t shown : plan.shows) {
    if (shown < 0) continue;
    const auto index = static_cast<std::size_t>(shown);
    if (plan.drawings[index].uses > 1) {
      define(index);
    } else if (plan.drawings[index].base >= 0) {
      define(static_cast<std::size_t>(plan.drawings[index].base));
    }
  }
  definitions.use_ends.reserve(static_cast<std::size_t>(next_id));
  for (std::int64_t id = 0; id < next_id; ++id) {
    definitions.uses += "<use href=\"#";
    AppendRowId(definitions.uses, static_cast<std::size_t>(id));
    definitions.uses += "\"/>";
    definitions.use_ends.push_back(
        static_cast<std::uint32_t>(definitions.uses.size()));
  }
  return definitions;
}

void AppendDefinition(std::string& out, const FramePlan& plan,
                      const Definitions& definitions, std::size_t index,
                      DrawingSpeller& speller, std::string& scratch) {
  scratch.clear();
  AppendDrawing(scratch, plan, definitions, index, speller);
  // The id goes after the tag's name.
  const std::size_t name_end = scratch.find_first_of(" />", 1);
  out.append(scratch, 0, name_end);
  out += " id=\"";
  AppendRowId(out, static_cast<std::size_t>(definitions.ids[index]));
  out += '"';
  out.append(scratch, name_end);
}

void AppendLayers(std::string& out, const FramePlan& plan,
                  const Definitions& definitions, const CursorDrawings& cursors,
                  int height, bool animated, std::size_t poster,
                  std::size_t begin, std::size_t end, std::size_t frame_count,
                  DrawingSpeller& speller) {
  // The frames go in chunks of kChunkFrames, each shown only while one of
  // its frames is, so that a change of frame restyles one chunk, not the
  // whole film.
  const auto chunk_of = [](std::size_t f) { return f / kChunkFrames; };
  for (std::size_t f = begin; f < end; ++f) {
    if (f % kChunkFrames == 0) {
      if (f > 0) out += "</g>";
      out += "<g class=\"c";
      if (animated && chunk_of(f) == chunk_of(poster)) out += " p";
      out += '"';
      if (animated && f > 0) out += " visibility=\"hidden\"";
      if (animated) {
        out += " style=\"animation-name:c";
        AppendNumber(out, static_cast<std::int64_t>(chunk_of(f)));
        out += '"';
      }
      out += '>';
    }
    // A frame's layer in its chunk: the first is 0, the default. A
    // renderer that runs no animation shows the first frame: the later
    // layers of the first chunk are transparent until the style's rules
    // say otherwise, and the later chunks hidden.
    out += "<g";
    if (f % kChunkFrames > 0) {
      if (animated && f < kChunkFrames) out += " opacity=\"0\"";
      out += " style=\"--j:";
      AppendNumber(out, static_cast<std::int64_t>(f % kChunkFrames));
      out += '"';
    }
    out += '>';
    // Each row stands at its place, moved down by its row; blank rows,
    // and rows a frame of changes leaves as they were, draw nothing.
    for (int r = 0; r < height; ++r) {
      const std::int64_t shown =
          plan.shows[f * static_cast<std::size_t>(height) +
                     static_cast<std::size_t>(r)];
      if (shown < 0) continue;
      const auto index = static_cast<std::size_t>(shown);
      if (plan.drawings[index].uses == 1) {
        if (r == 0) {
          AppendDrawing(out, plan, definitions, index, speller);
          continue;
        }
        std::string& drawn = speller.scratch();
        drawn.clear();
        AppendDrawing(drawn, plan, definitions, index, speller);
        AppendMoved(out, drawn, r);
        continue;
      }
      const auto id = static_cast<std::size_t>(definitions.ids[index]);
      const std::uint32_t from = id == 0 ? 0 : definitions.use_ends[id - 1];
      AppendMoved(out,
                  std::string_view(definitions.uses)
                      .substr(from, definitions.use_ends[id] - from),
                  r);
    }
    // The cursor stands after every row, over them.
    if (const std::int64_t cursor = cursors.of_frame[f]; cursor >= 0) {
      const CursorDrawings::Placed& placed =
          cursors.placed[static_cast<std::size_t>(cursor)];
      const std::int64_t drawing_id = cursors.drawing_ids[placed.drawing];
      if (placed.id >= 0 || drawing_id >= 0) {
        out += "<use class=\"k\" href=\"#";
        AppendCursorId(out, placed.id >= 0 ? placed.id : drawing_id);
        out += '"';
        if (placed.id < 0 && placed.column > 0) {
          out += " x=\"";
          AppendTenths(out, std::int64_t{placed.column} * kCellWidthTenths);
          out += '"';
        }
        if (placed.id < 0 && placed.row > 0) {
          out += " y=\"";
          AppendNumber(out, std::int64_t{placed.row} * kLineHeight);
          out += '"';
        }
        out += "/>";
      } else {
        out += "<g class=\"k\"";
        AppendCursorMove(out, placed);
        out += '>';
        out += cursors.drawings[placed.drawing];
        out += "</g>";
      }
    }
    out += "</g>";
  }
  if (end == frame_count) out += "</g>";
}

void AppendHead(std::string& out, int width, int height,
                const ShownFrames& shown, const std::vector<char>& drawn_whole,
                const PlayOptions& options, const StyleClasses& classes,
                const text::ReelColors& colors, bool cursors) {
  const std::vector<ShownFrame>& frames = shown.frames;
  const bool animated = shown.animated();
  const std::int64_t screen_width = std::int64_t{width} * kCellWidthTenths;
  const std::int64_t screen_height = std::int64_t{height} * kLineHeight;
  // In tenths, like the screen's width: a margin on either side.
  const std::int64_t total_width = screen_width + 2 * 10 * kMargin;
  const std::int64_t total_height = screen_height + 2 * kMargin;

  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  // Blanks are kept as they stand in the rows: xml:space for renderers
  // that read no CSS white-space.
  out +=
      "<svg xmlns=\"http://www.w3.org/2000/svg\" xml:space=\"preserve\" "
      "viewBox=\"0 0 ";
  AppendTenths(out, total_width);
  out += ' ';
  AppendNumber(out, total_height);
  out += "\" width=\"";
  AppendTenths(out, total_width);
  out += "\" height=\"";
  AppendNumber(out, total_height);
  out += "\" role=\"img\" aria-labelledby=\"_t\" data-cell-width=\"";
  AppendTenths(out, kCellWidthTenths);
  out += "\" data-line-height=\"";
  AppendNumber(out, kLineHeight);
  out += "\" data-frames=\"";
  AppendNumber(out, static_cast<std::int64_t>(frames.size()));
  out += "\">\n<title id=\"_t\">";
  AppendEscaped(out, options.shown_page_title());
  out += "</title>\n<style>\n";
  // The page's colours are written as they are, where every renderer reads
  // them, and not as custom properties, which a renderer without CSS
  // variables takes for black: the reel's own where it names them, else
  // the theme's. A scheme fixed, or the system's: dark, and light where
  // it asks; a renderer that knows no media queries shows dark whole.
  constexpr std::string_view kDark[] = {"#e6e6e6", "#141414"};
  constexpr std::string_view kLight[] = {"#161616", "#fafafa"};
  const auto& scheme =
      options.scheme == text::ColorScheme::kLight ? kLight : kDark;
  std::string foreground(scheme[0]);
  std::string background(scheme[1]);
  if (colors.foreground != text::kDefaultColor) {
    foreground.clear();
    AppendColor(foreground, colors.foreground);
  }
  if (colors.background != text::kDefaultColor) {
    background.clear();
    AppendColor(background, colors.background);
  }
  const auto append_fonts = [&](bool emoji) {
    out += "font-family:";
    if (!options.font.empty()) {
      out += options.font;
      out += ',';
    }
    out += kFontStack;
    out += ',';
    if (emoji) {
      out += kEmojiFonts;
      out += ',';
    }
    out += "monospace";
  };
  out += "text{";
  append_fonts(false);
  out += ";font-size:";
  AppendNumber(out, kFontSize);
  // Grounds are drawn without smoothing at their edges, so that two cells
  // of one colour side by side, or one above the other, meet without a
  // seam at any scale.
  out += "px;white-space:pre}\n";
  if (classes.emoji()) {
    out += ".e{";
    append_fonts(true);
    out += "}\n";
  }
  out += "rect,path{shape-rendering:crispEdges}\n";
  classes.AppendDefaultFills(out, foreground, background);
  out += '\n';
  if (options.scheme == text::ColorScheme::kAuto &&
      (colors.foreground == text::kDefaultColor ||
       colors.background == text::kDefaultColor)) {
    out += "@media (prefers-color-scheme:light){";
    classes.AppendDefaultFills(
        out, colors.foreground == text::kDefaultColor ? kLight[0] : "",
        colors.background == text::kDefaultColor ? kLight[1] : "");
    out += "}\n";
  }
  classes.AppendCss(out);
  out += '\n';
  if (animated) {
    std::int64_t total = 0;
    for (const ShownFrame& frame : frames) total += frame.ticks * options.tick;
    out += ".c{animation:";
    AppendNumber(out, total);
    out += "ms step-end ";
    switch (options.loop.kind) {
      case LoopSetting::Kind::kForever:
        out += "infinite";
        break;
      case LoopSetting::Kind::kOnce:
        out += "1 forwards";
        break;
      case LoopSetting::Kind::kTimes:
        AppendNumber(out, std::max<std::int64_t>(options.loop.times, 1));
        out += " forwards";
        break;
    }
    out += "}\n";
    // A chunk's frames are layers, each drawn over the ones before it:
    // layer j shows from its frame's start (--n, the chunk's frame now,
    // reaching j) while no later whole frame has begun (--b, the chunk's
    // last whole frame, not past j). Opacity clamps the number to 0 or 1.
    // The two numbers are registered as not inherited, so that a change of
    // frame restyles the chunk's layers and not every element in them; a
    // browser without @property inherits them, to the same effect. Each
    // layer is composited on its own (will-change), so that showing it
    // repaints nothing under it.
    out +=
        "@property --n{syntax:'&lt;integer>';inherits:false;initial-value:0}"
        "@property --b{syntax:'&lt;integer>';inherits:false;initial-value:0}"
        "\n.c>*{will-change:opacity;--n:inherit;--b:inherit;opacity:min(calc("
        "var(--n,0) - var(--j,0)"
        " + 1),calc(var(--j,0) - var(--b,0) + 1))}\n";
    // A frame's cursor shows while its layer is the frame now, not under
    // the layers of the frames after it.
    if (cursors) {
      out += ".k{--n:inherit;opacity:calc(var(--j,0) - var(--n,0) + 1)}\n";
    }
    // Each chunk: hidden, shown at its first frame's start and stepped to
    // each of its frames at its start, hidden again at the next chunk's
    // start; the last chunk holds its last frame to the end, which a film
    // that stops shows. A hidden chunk is also taken out of the drawing
    // (display:none), so that a change of frame repaints one chunk, not
    // every chunk of the film; where display does not animate, visibility
    // alone hides it.
    // The whole frame last begun in `f`'s chunk, as its layer.
    const auto base_of = [&](std::size_t f) {
      while (f % kChunkFrames > 0 && !drawn_whole[f]) --f;
      return static_cast<std::int64_t>(f % kChunkFrames);
    };
    const auto append_layers = [&](std::size_t f) {
      out += "--n:";
      AppendNumber(out, static_cast<std::int64_t>(f % kChunkFrames));
      out += ";--b:";
      AppendNumber(out, base_of(f));
    };
    // Every frame after the first has an offset of its own, strictly
    // between 0% and 100% (ShowFrames).
    std::int64_t start = 0;
    std::int64_t offset = 0;
    for (std::size_t f = 0; f < frames.size(); ++f) {
      const std::size_t in_chunk = f % kChunkFrames;
      if (f > 0) offset = PercentUnits(start, total);
      if (in_chunk == 0) {
        if (f > 0) {
          // Explicit at 100% too, which a film that stops holds: a
          // keyframe left out there would take the chunk's own visibility.
          AppendPercent(out, offset);
          out += "%,100%{visibility:hidden;display:none}}\n";
        }
        out += "@keyframes c";
        AppendNumber(out, static_cast<std::int64_t>(f / kChunkFrames));
        out += '{';
        if (f > 0) out += "0%{visibility:hidden;display:none}";
      }
      AppendPercent(out, offset);
      out += "%{";
      if (in_chunk == 0) {
        // The chunk's first layer needs no number: 0 is the default.
        out +=
            f == 0 ? "visibility:visible" : "visibility:visible;display:inline";
      } else {
        out += "--n:";
        AppendNumber(out, static_cast<std::int64_t>(in_chunk));
        if (drawn_whole[f]) {
          out += ";--b:";
          AppendNumber(out, static_cast<std::int64_t>(in_chunk));
        }
      }
      out += '}';
      start += frames[f].ticks * options.tick;
    }
    out += "100%{visibility:visible;";
    append_layers(frames.size() - 1);
    out += "}}\n";
    // Under reduced motion, the poster frame and no motion.
    out +=
        "@media (prefers-reduced-motion:reduce){.c{animation:none;"
        "visibility:hidden}"
        ".p{visibility:visible;";
    append_layers(shown.poster);
    out += "}}\n";
  }
  out += "</style>\n<defs>";
}

void AppendScreen(std::string& out, int width, int height) {
  out += "</defs>\n<rect class=\"bg\" width=\"100%\" height=\"100%\"/>\n";
  out += "<svg x=\"";
  AppendNumber(out, kMargin);
  out += "\" y=\"";
  AppendNumber(out, kMargin);
  out += "\" width=\"";
  AppendTenths(out, std::int64_t{width} * kCellWidthTenths);
  out += "\" height=\"";
  AppendNumber(out, std::int64_t{height} * kLineHeight);
  // Not clipped: Chromium rounds the edges of what it clips at another
  // place than those of the rest, which leaves seams between rows at some
  // scales. The rows' text stands on its baseline, the rows' grounds above
  // it.
  out += "\" overflow=\"visible\"><g transform=\"translate(0 ";
  AppendNumber(out, kBaseline);
  out += ")\"><g class=\"reel\">";
}

void AppendTail(std::string& out) { out += "</g></g></svg>\n</svg>\n"; }

}  // namespace textreel::svg
