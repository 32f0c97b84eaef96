// How a page of the character road plays its reel, and what writing it
// found: the one options type and the one facts type of every writer over
// a TextReel (the player page, the SVG).
//
// Each writer reads the options that mean something for it and leaves the
// others (the player page shows no still frame). Where the options come
// from, the settings or a test, is the caller's.

#ifndef TEXTREEL_CONVERTER_TEXT_PLAY_OPTIONS_H_
#define TEXTREEL_CONVERTER_TEXT_PLAY_OPTIONS_H_

#include <cstdint>
#include <string_view>

#include "converter/settings.h"

namespace textreel::text {

// The colours a page shows where its reel names none: the system's
// scheme, dark or light, or one of them always.
enum class ColorScheme { kAuto, kDark, kLight };

struct PlayOptions {
  // The heading; empty for none.
  std::string_view title;
  // Milliseconds a tick.
  int tick = 300;
  LoopSetting loop;
  // The frame shown under reduced motion, from 1; past the last frame, the
  // last.
  std::int64_t poster_frame = 1;
  // Above 0: only this frame (from 1; past the last, the last), still.
  std::int64_t still_frame = 0;
  // The name of the page or the picture (HTML's and SVG's <title>), never
  // empty where it is set: the heading, or what stands for the film where
  // there is none. Empty for `title`'s.
  std::string_view page_title = {};
  ColorScheme scheme = ColorScheme::kAuto;
  // The font put first in the font stack, as a CSS string ("\"Fira
  // Code\""); empty for the stack alone.
  std::string_view font = {};
  // How the screen fits the player's space, and the cell font's size in
  // pixels for FitChoice::kNone (0 for the page's own).
  FitChoice fit = FitChoice::kBoth;
  int font_size = 0;

  std::string_view shown_page_title() const {
    return page_title.empty() ? title : page_title;
  }
};

// What a writer found as it wrote.
struct WrittenFacts {
  // The bytes written.
  std::uint64_t size = 0;
  // The bytes of the page's data before compression, where it compresses
  // its data (the player page).
  std::uint64_t data_size = 0;
  // The frames drawn, and the cells they change from one frame to the
  // next (every cell of the first), where a writer draws changes (the
  // SVG): what a changed cell costs is size over changed_cells.
  std::int64_t frames = 0;
  std::int64_t changed_cells = 0;
  // The frames too short for the writer to time, each shown as part of
  // the frame before it (the SVG, whose keyframe offsets have a finest
  // step).
  std::int64_t frames_too_short = 0;
};

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_PLAY_OPTIONS_H_
