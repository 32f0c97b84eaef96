// The SVG's text around and between the rows, from a plan: the ids of the
// drawings defined in <defs> and their order, the definitions, the layers
// of each chunk of frames, and the style with its animations. The rows'
// own spelling is svg_rows.h's; which drawing each row shows, the plan's.

#ifndef TEXTREEL_CONVERTER_SVG_SVG_DOCUMENT_H_
#define TEXTREEL_CONVERTER_SVG_SVG_DOCUMENT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "converter/svg/svg_plan.h"
#include "converter/svg/svg_rows.h"
#include "converter/text/play_options.h"
#include "converter/text/text_reel.h"

namespace textreel::svg {

// Spells the drawings of a plan, with working storage of its own: one a
// thread.
class DrawingSpeller {
 public:
  DrawingSpeller(const text::TextReel& reel, const StyleClasses& classes)
      : reel_(reel), classes_(classes) {}

  // Appends the drawing's own spelling, without its base.
  void AppendBody(std::string& out, const Drawing& drawing);

  // A string for the caller to spell a drawing into before placing it.
  std::string& scratch() { return drawn_; }

 private:
  const text::TextReel& reel_;
  const StyleClasses& classes_;
  RowScratch scratch_;
  std::string drawn_;
};

// Which drawings stand in <defs>, with which ids: a drawing shown more
// than once is defined once and used; one shown once stands where it is
// shown, and the base it is drawn over is defined.
struct Definitions {
  // For each drawing, the number of its id, or -1 where it is not defined.
  std::vector<std::int64_t> ids;
  // The drawings in the order <defs> holds them: each drawing's base
  // before it. Ids are given in the order the layers first need them, a
  // drawing's before its base's.
  std::vector<std::size_t> order;
  // `<use href="#id"/>` for each id, one after another: id k's from
  // use_ends[k - 1] (0 for the first) to use_ends[k], spelled once for
  // the layers that use it many times.
  std::string uses;
  std::vector<std::uint32_t> use_ends;
};
Definitions NumberDefinitions(const FramePlan& plan);

// The cursors the shown frames draw, each drawing once: a cursor drawn in
// the same place by more than one frame is defined there in <defs> and
// used; of the others, those that draw alike in different places use one
// definition of their drawing, moved to each place; a cursor unlike any
// other stands where it is shown.
struct CursorDrawings {
  // Each drawing as SpellCursor spells it, and the number of the id of its
  // definition, or -1 where it has none.
  std::vector<std::string> drawings;
  std::vector<std::int64_t> drawing_ids;
  // A drawing in the place of a cell, and the number of the id of its
  // definition there, or -1 where it has none.
  struct Placed {
    std::size_t drawing = 0;
    int column = 0;
    int row = 0;
    std::int64_t id = -1;
  };
  std::vector<Placed> placed;
  // For each shown frame, the cursor it draws in `placed`, or -1 for none.
  std::vector<std::int64_t> of_frame;
};
// The cursors of `frames` of `reel`, shown `height` rows high; their
// classes must have been registered (RegisterCursor).
CursorDrawings DrawCursors(const text::TextReel& reel,
                           const std::vector<ShownFrame>& frames, int height,
                           const StyleClasses& classes);
// Appends the definitions of the cursors' drawings.
void AppendCursorDefinitions(std::string& out, const CursorDrawings& cursors);

// Appends the definition of drawing `index`, with its id: a whole row as it
// is spelled, a row drawn over another as a group that uses the other
// first.
void AppendDefinition(std::string& out, const FramePlan& plan,
                      const Definitions& definitions, std::size_t index,
                      DrawingSpeller& speller, std::string& scratch);

// Appends the chunks of frames [begin, end) of the reel's layers, begin a
// multiple of kChunkFrames: each chunk a group of its frames' layers, each
// layer its rows, a row the child of its place, and after them the
// frame's cursor where it has one. `poster` is the frame shown under
// reduced motion; the groups of the last chunk are closed when `end` is
// the last frame's.
void AppendLayers(std::string& out, const FramePlan& plan,
                  const Definitions& definitions, const CursorDrawings& cursors,
                  int height, bool animated, std::size_t poster,
                  std::size_t begin, std::size_t end, std::size_t frame_count,
                  DrawingSpeller& speller);

// Appends the SVG's opening: the XML declaration, the root element for a
// screen of `width` x `height` cells, the title and the style, up to and
// including "<defs>". The default colours are the reel's `colors` where
// set, else the theme's; `cursors` says whether a frame draws a cursor.
void AppendHead(std::string& out, int width, int height,
                const ShownFrames& shown, const std::vector<char>& drawn_whole,
                const text::PlayOptions& options, const StyleClasses& classes,
                const text::ReelColors& colors, bool cursors);

// Appends what stands between the definitions and the layers, up to and
// including the reel's group.
void AppendScreen(std::string& out, int width, int height);

// Appends the end of the SVG, after the layers.
void AppendTail(std::string& out);

}  // namespace textreel::svg

#endif  // TEXTREEL_CONVERTER_SVG_SVG_DOCUMENT_H_
