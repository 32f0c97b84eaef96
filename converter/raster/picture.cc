/*
 * Prepares what is needed before a picture's frames can be drawn. OpenPicture settles the thread
 * count, opens that many painters with the font and colours of the play options, and then works
 * out the frames' times. The helpers below it turn a CSS font string into a family name and a loop
 * setting into a number of plays.
 */
#include "converter/raster/picture.h"

#include <algorithm>
#include <cctype>

namespace textreel::raster {

bool Painters::Open(const text::TextReel& reel,
                    const text::PlayOptions& options, std::size_t threads,
                    std::string& error) {
  colors_ = ColorsFor(reel, options.scheme);
  const std::string family = FamilyOfCssString(options.font);
  const int size = options.font_size > 0 ? options.font_size : kDefaultFontSize;
  threads = std::max<std::size_t>(threads, 1);
  // Each painter gets a GlyphSet of its own, as a set belongs to one thread. Moving the owner into
  // `glyphs_` leaves the set at the same address.
  for (std::size_t k = 0; k < threads; ++k) {
    std::unique_ptr<GlyphSet> glyphs = GlyphSet::Open(family, size, error);
    if (glyphs == nullptr) return false;
    painters_.push_back(std::make_unique<FramePainter>(reel, colors_, *glyphs));
    glyphs_.push_back(std::move(glyphs));
  }
  return true;
}

Status OpenPicture(const text::TextReel& reel, const text::PlayOptions& options,
                   internal::Workers* workers, int shortest,
                   std::string_view name, std::string_view path,
                   PictureFrames& frames) {
  frames.threads = workers != nullptr ? workers->size() : 1;
  std::string error;
  if (!frames.painters.Open(reel, options, frames.threads, error)) {
    return Status::Rejected("cannot draw " + std::string(name), path, error);
  }
  static constexpr int kOneTick[] = {1};
  frames.times =
      TimeFrames(reel.durations.empty() ? std::span<const int>(kOneTick)
                                        : std::span<const int>(reel.durations),
                 std::max(options.tick, 1), shortest);
  return Status();
}

std::string FamilyOfCssString(std::string_view css) {
  // A text not quoted at both ends is returned unchanged; the length check keeps a lone quote from
  // counting as both.
  if (css.size() < 2 || css.front() != '"' || css.back() != '"') {
    return std::string(css);
  }
  const std::string_view inside = css.substr(1, css.size() - 2);
  std::string family;
  for (std::size_t i = 0; i < inside.size(); ++i) {
    if (inside[i] != '\\') {
      family += inside[i];
      continue;
    }
    // A CSS escape: up to six hexadecimal digits and one blank after them,
    // or the next character as it is.
    std::size_t end = i + 1;
    unsigned value = 0;
    // Reads six digits at most. In "\41 BC" the blank ends the escape, giving ABC; without it, B
    // and C would be read as digits too.
    while (end < inside.size() && end < i + 7 &&
           std::isxdigit(static_cast<unsigned char>(inside[end]))) {
      const char digit = inside[end++];
      value = value * 16 + static_cast<unsigned>(
                               std::isdigit(static_cast<unsigned char>(digit))
                                   ? digit - '0'
                                   : (digit | 0x20) - 'a' + 10);
    }
    // No digits followed, so an escaped quote gives the quote itself, and a backslash at the very
    // end adds nothing.
    if (end == i + 1) {
      if (end < inside.size()) family += inside[end];
      i = end;
      continue;
    }
    family += static_cast<char>(value);
    if (end < inside.size() && inside[end] == ' ') ++end;
    // One short of the next character, because the loop's own step adds one.
    i = end - 1;
  }
  return family;
}

std::int64_t Plays(const LoopSetting& loop) {
  switch (loop.kind) {
    case LoopSetting::Kind::kForever:
      return 0;
    case LoopSetting::Kind::kOnce:
      return 1;
    case LoopSetting::Kind::kTimes:
      // Held to at least 1, since 0 would mean forever.
      return std::max<std::int64_t>(1, loop.times);
  }
  return 0;
}

}  // namespace textreel::raster
