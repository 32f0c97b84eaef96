/*
 * Turns a cluster of text into pixels for one box of cells. Open picks a face for each of the four
 * styles and measures the cell from the regular one; those metrics size each box drawn later, so
 * nothing can be drawn before it succeeds. GlyphOf answers from its caches, and on a miss has
 * FaceFor choose a face and Draw shape, render and place the cluster. Faces, fallback choices and
 * glyphs are remembered for the life of the set, failures to open a font included. Sets share only
 * the fontconfig configuration, which a mutex guards.
 */
#include "converter/raster/glyphs.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "converter/text/cells.h"
#include "converter/text/utf8.h"

namespace textreel::raster {
namespace {

constexpr const char* kFirstFamily = "DejaVu Sans Mono";

// Fontconfig's matching is kept to one thread at a time: each GlyphSet
// asks it only when it meets a character first.
std::mutex fontconfig_mutex;

// The fonts' configuration, loaded once and kept until the process ends:
// a configuration of our own, so that a window's toolkit keeps its own.
// Null where fontconfig cannot load one.
FcConfig* Configuration() {
  struct Held {
    FcConfig* configuration = FcInitLoadConfigAndFonts();
    ~Held() {
      if (configuration != nullptr) FcConfigDestroy(configuration);
    }
  };
  // The first call loads the fonts. Match calls this with fontconfig_mutex held, so the
  // configuration is not used by two threads here.
  static const Held held;
  return held.configuration;
}

// An empty text counts as a space and bytes that are not valid UTF-8 as the replacement character,
// so callers always get a code point to look up.
char32_t FirstCodePoint(std::string_view text) {
  if (text.empty()) return ' ';
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const text::Utf8Step step = text::ReadUtf8(bytes, text.size());
  return step.valid ? step.code_point : text::kReplacementCharacter;
}

// Whether a cluster asks to be shown as an emoji: a variation selector 16,
// or a first character from the planes where emoji stand.
bool AsksForEmoji(std::string_view cluster) {
  // The three bytes are U+FE0F in UTF-8. A heart, U+2764, followed by them asks for an emoji
  // although it lies below 0x1F000.
  return cluster.find("\xEF\xB8\x8F") != cluster.npos ||
         FirstCodePoint(cluster) >= 0x1F000;
}

// The file and face index fontconfig matches for `pattern`, which it
// takes.
bool Match(FcPattern* pattern, std::string& file, int& index,
           char32_t must_have = 0) {
  std::lock_guard<std::mutex> lock(fontconfig_mutex);
  FcConfig* configuration = Configuration();
  if (configuration == nullptr) {
    // The pattern is destroyed on each way out, since the caller has handed it over.
    FcPatternDestroy(pattern);
    return false;
  }
  FcConfigSubstitute(configuration, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* found = FcFontMatch(configuration, pattern, &result);
  FcPatternDestroy(pattern);
  if (found == nullptr) return false;
  FcChar8* path = nullptr;
  // The path, like the character set below, still belongs to `found`, so it is copied into `file`
  // before `found` is destroyed.
  bool ok = FcPatternGetString(found, FC_FILE, 0, &path) == FcResultMatch;
  if (ok && must_have != 0) {
    FcCharSet* characters = nullptr;
    // Fontconfig returns its nearest font even when that font lacks the character asked for, so
    // the character is looked up in the font's own set before the match counts.
    ok = FcPatternGetCharSet(found, FC_CHARSET, 0, &characters) ==
             FcResultMatch &&
         FcCharSetHasChar(characters, must_have);
  }
  if (ok) {
    file = reinterpret_cast<const char*>(path);
    if (FcPatternGetInteger(found, FC_INDEX, 0, &index) != FcResultMatch) {
      index = 0;
    }
  }
  FcPatternDestroy(found);
  return ok;
}

}  // namespace

// Owns the FreeType library. FT_Done_FreeType also closes the faces still open, so each Face must
// be gone before this is destroyed.
struct GlyphSet::Library {
  FT_Library library = nullptr;
  ~Library() {
    if (library != nullptr) FT_Done_FreeType(library);
  }
};

struct GlyphSet::Face {
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  // A font of colour bitmaps at fixed sizes, drawn scaled to the cell.
  bool fixed_color = false;
  // The HarfBuzz font holds its own reference to the FreeType face, so both references are
  // released. Either pointer is null when opening the file failed.
  ~Face() {
    if (font != nullptr) hb_font_destroy(font);
    if (face != nullptr) FT_Done_Face(face);
  }
};

std::unique_ptr<GlyphSet> GlyphSet::Open(std::string_view family,
                                         int pixel_size, std::string& error) {
  std::unique_ptr<GlyphSet> set(new GlyphSet());
  set->library_ = std::make_unique<Library>();
  if (FT_Init_FreeType(&set->library_->library) != 0) {
    error = "FreeType could not start";
    return nullptr;
  }
  set->pixel_size_ = pixel_size;
  set->family_ = family;
  // The style number is a set of bits: 0 regular, 1 bold, 2 italic, 3 both. Styles that fontconfig
  // matches to the same file and index share one Face through FaceAt.
  for (int style = 0; style < 4; ++style) {
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty()) {
      FcPatternAddString(
          pattern, FC_FAMILY,
          reinterpret_cast<const FcChar8*>(set->family_.c_str()));
    }
    // Added after the family asked for, this name is second in preference and is used where that
    // family is not installed.
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(kFirstFamily));
    FcPatternAddInteger(pattern, FC_WEIGHT,
                        (style & kBold) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT,
                        (style & kItalic) ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    std::string file;
    int index = 0;
    if (!Match(pattern, file, index)) {
      error = "no font found for the cells (fontconfig matched none)";
      return nullptr;
    }
    set->styled_[style] = set->FaceAt(file, index);
    if (set->styled_[style] == nullptr) {
      error = "the font " + file + " could not be read";
      return nullptr;
    }
  }
  // The cell is the first font's: its advance wide, its ascent and descent
  // high, each rounded up to whole pixels where it is not whole.
  FT_Face face = set->styled_[kRegular]->face;
  // A stand-by width of six tenths of the size, 9 pixels at size 16, for a font whose M cannot be
  // loaded.
  int advance = pixel_size * 6 / 10;
  if (FT_Load_Char(face, 'M', FT_LOAD_DEFAULT) == 0) {
    // FreeType measures in 64ths of a pixel. Adding 32 rounds to the nearest pixel, so 602 (9.4
    // pixels) gives 9; adding 63, as below, rounds up, so 967 (15.1 pixels) gives 16.
    advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
  }
  const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  // The descender is negative below the baseline, hence the change of sign before rounding up.
  const int descent =
      static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  CellMetrics& metrics = set->metrics_;
  metrics.width = std::max(1, advance);
  metrics.height = std::max(1, ascent + descent);
  metrics.baseline = ascent;
  // Converts the font's design units to pixels. A bitmap font can report no units per em, and the
  // floor of 1 keeps the division defined.
  const double scale =
      static_cast<double>(pixel_size) / std::max<int>(1, face->units_per_EM);
  metrics.line_thickness = std::max(
      1, static_cast<int>(std::lround(face->underline_thickness * scale)));
  // The font gives the underline's centre, negative below the baseline, so half the thickness is
  // taken off to reach its top row. With ascent 15, position -1.6 pixels and thickness 1 the row
  // is 15 + 2 - 0 = 17; the cap keeps the whole line inside the cell.
  metrics.underline = std::min(
      metrics.height - metrics.line_thickness,
      ascent - static_cast<int>(std::lround(face->underline_position * scale)) -
          metrics.line_thickness / 2);
  // Three tenths of the size above the baseline: at size 16 that is 5 rows, so an ascent of 15
  // puts the line at row 10.
  metrics.strike = ascent - static_cast<int>(std::lround(pixel_size * 0.3));
  return set;
}

GlyphSet::~GlyphSet() {
  // The faces go before the library that made them.
  faces_.clear();
}

// Opens a font file once, at the set's pixel size, and returns the same Face for later requests. A
// file that fails is remembered as null, so it is not tried again.
GlyphSet::Face* GlyphSet::FaceAt(const std::string& file, int index) {
  const std::string key = file + '\n' + std::to_string(index);
  if (const auto it = faces_by_file_.find(key); it != faces_by_file_.end()) {
    return it->second;
  }
  auto face = std::make_unique<Face>();
  if (FT_New_Face(library_->library, file.c_str(), index, &face->face) != 0) {
    face->face = nullptr;
    faces_by_file_[key] = nullptr;
    return nullptr;
  }
  FT_Face ft = face->face;
  if (FT_IS_SCALABLE(ft)) {
    FT_Set_Pixel_Sizes(ft, 0, static_cast<FT_UInt>(pixel_size_));
  } else if (ft->num_fixed_sizes > 0) {
    // The strike nearest the cell's height, larger where none is.
    int best = 0;
    // For size 16 and strikes of 12, 20 and 32 the choice moves from 12 to 20 and stays there;
    // with only 8 and 12 it ends at 12.
    for (int i = 1; i < ft->num_fixed_sizes; ++i) {
      const int height = ft->available_sizes[i].height;
      const int best_height = ft->available_sizes[best].height;
      if ((best_height < pixel_size_ && height > best_height) ||
          (height >= pixel_size_ && height < best_height)) {
        best = i;
      }
    }
    FT_Select_Size(ft, best);
    face->fixed_color = FT_HAS_COLOR(ft);
  }
  // Made after the size is set, because HarfBuzz takes its scale from the face's current size. The
  // load flags match those in Draw, so the advances shaped with are those of the glyphs rendered.
  face->font = hb_ft_font_create_referenced(ft);
  hb_ft_font_set_load_flags(
      face->font, FT_LOAD_DEFAULT | (FT_HAS_COLOR(ft) ? FT_LOAD_COLOR : 0));
  // The pointer outlives growth of `faces_`, which moves the unique_ptr and not the Face.
  Face* raw = face.get();
  faces_.push_back(std::move(face));
  faces_by_file_[key] = raw;
  return raw;
}

// Finds a font having the code point, trying a colour font first when asked, then any. The answer
// is kept by code point, null included, so fontconfig is not searched again for a character no
// font has.
GlyphSet::Face* GlyphSet::Fallback(char32_t code_point, bool color_first) {
  const auto it = fallbacks_.find(code_point);
  if (it != fallbacks_.end()) return it->second;
  Face* found = nullptr;
  for (int attempt = color_first ? 0 : 1; attempt < 2 && found == nullptr;
       ++attempt) {
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(kFirstFamily));
    FcCharSet* characters = FcCharSetCreate();
    FcCharSetAddChar(characters, code_point);
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcCharSetDestroy(characters);
    // Colour is a preference to fontconfig, not a condition, so this attempt can also settle on a
    // font without colour that has the character.
    if (attempt == 0) FcPatternAddBool(pattern, FC_COLOR, FcTrue);
    std::string file;
    int index = 0;
    if (Match(pattern, file, index, code_point)) found = FaceAt(file, index);
  }
  fallbacks_[code_point] = found;
  return found;
}

// Chooses by the first code point alone; the rest of the cluster is then shaped with the same
// face. ASCII stays with the styled face. An emoji goes to the fallback search without asking the
// styled face, which serves again if the search finds nothing.
GlyphSet::Face* GlyphSet::FaceFor(std::string_view cluster, int style) {
  Face* styled = styled_[style & 3];
  const char32_t first = FirstCodePoint(cluster);
  if (first < 0x80) return styled;
  const bool emoji = AsksForEmoji(cluster);
  if (!emoji && FT_Get_Char_Index(styled->face, first) != 0) return styled;
  Face* fallback = Fallback(first, emoji);
  if (fallback != nullptr) return fallback;
  return styled;
}

const Glyph& GlyphSet::GlyphOf(std::string_view cluster, int style,
                               int columns) {
  // Keeps the style within 0 to 3, which bounds the index into `ascii_`: bold A is 1 * 128 + 65 =
  // 193.
  style &= 3;
  if (columns == 1 && cluster.size() == 1 &&
      static_cast<unsigned char>(cluster[0]) < 0x80) {
    std::unique_ptr<Glyph>& slot =
        ascii_[static_cast<std::size_t>(style * 128 + cluster[0])];
    if (slot == nullptr) {
      slot = std::make_unique<Glyph>();
      slot->width = metrics_.width;
      slot->height = metrics_.height;
      // A space keeps its size but gets no pixel data: its vectors stay empty and `empty` stays
      // true.
      if (cluster[0] != ' ') Draw(cluster, *styled_[style], *slot);
    }
    return *slot;
  }
  // Style and columns take one character each ahead of the text, so different requests cannot
  // share a key. Bold at two columns begins with "12".
  std::string key;
  key += static_cast<char>('0' + style);
  key += static_cast<char>('0' + columns);
  key += cluster;
  // An unordered_map does not move its elements when it grows, so references returned earlier
  // remain valid.
  const auto [it, added] = glyphs_.try_emplace(std::move(key));
  Glyph& glyph = it->second;
  if (added) {
    glyph.width = metrics_.width * columns;
    glyph.height = metrics_.height;
    Draw(cluster, *FaceFor(cluster, style), glyph);
  }
  return glyph;
}

// Shapes the cluster, renders its glyphs onto a canvas of the face's own size, then copies or
// scales that canvas into the box. The caller sets the glyph's width and height first. A cluster
// that yields no glyphs leaves a blank box.
void GlyphSet::Draw(std::string_view cluster, Face& face, Glyph& glyph) {
  FT_Face ft = face.face;
  hb_buffer_t* buffer = hb_buffer_create();
  hb_buffer_add_utf8(buffer, cluster.data(), static_cast<int>(cluster.size()),
                     0, static_cast<int>(cluster.size()));
  hb_buffer_guess_segment_properties(buffer);
  hb_shape(face.font, buffer, nullptr, 0);
  unsigned int count = 0;
  const hb_glyph_info_t* infos = hb_buffer_get_glyph_infos(buffer, &count);
  const hb_glyph_position_t* positions =
      hb_buffer_get_glyph_positions(buffer, &count);
  // The glyphs are laid out on a canvas of the face's own pixels, its
  // ascent above the baseline and its descent below, as wide as their
  // advances; a face of fixed sizes is then scaled into the box, any
  // other placed on the cell's baseline.
  std::int64_t total_advance = 0;
  for (unsigned int i = 0; i < count; ++i) {
    total_advance += positions[i].x_advance;
  }
  const int ascent = static_cast<int>((ft->size->metrics.ascender + 63) >> 6);
  const int descent =
      static_cast<int>((-ft->size->metrics.descender + 63) >> 6);
  const int canvas_width =
      std::max<int>(1, static_cast<int>((total_advance + 63) >> 6));
  const int canvas_height = std::max(1, ascent + descent);
  std::vector<std::uint8_t> coverage(
      static_cast<std::size_t>(canvas_width) * canvas_height, 0);
  std::vector<std::uint32_t> colors;
  const FT_Int32 load =
      FT_LOAD_DEFAULT | (FT_HAS_COLOR(ft) ? FT_LOAD_COLOR : 0);
  std::int64_t pen = 0;
  for (unsigned int i = 0; i < count; ++i) {
    // After shaping, `codepoint` holds the glyph's index in the font and no longer a character.
    if (FT_Load_Glyph(ft, infos[i].codepoint, load) != 0) continue;
    FT_GlyphSlot slot = ft->glyph;
    if (slot->format != FT_GLYPH_FORMAT_BITMAP &&
        FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) {
      continue;
    }
    const FT_Bitmap& bitmap = slot->bitmap;
    const int x0 = static_cast<int>((pen + positions[i].x_offset) >> 6) +
                   slot->bitmap_left;
    // Rows count downwards while FreeType and HarfBuzz measure upwards, so both are subtracted.
    // With ascent 15 and a bitmap top of 12 the glyph starts at row 3.
    const int y0 = ascent - (positions[i].y_offset >> 6) - slot->bitmap_top;
    pen += positions[i].x_advance;
    for (unsigned int row = 0; row < bitmap.rows; ++row) {
      const int y = y0 + static_cast<int>(row);
      if (y < 0 || y >= canvas_height) continue;
      const unsigned char* line = bitmap.buffer + row * bitmap.pitch;
      for (unsigned int column = 0; column < bitmap.width; ++column) {
        const int x = x0 + static_cast<int>(column);
        if (x < 0 || x >= canvas_width) continue;
        const std::size_t at = static_cast<std::size_t>(y) * canvas_width + x;
        if (bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
          // The colour canvas is made at the first colour bitmap; whether it exists later decides
          // if the glyph is a colour one.
          if (colors.empty()) colors.assign(coverage.size(), 0);
          const unsigned char* p = line + 4 * column;
          // BGRA, premultiplied, over what is drawn already.
          const std::uint32_t alpha = p[3];
          const std::uint32_t under = colors[at];
          const auto over = [&](std::uint32_t top, int shift) {
            const std::uint32_t below = (under >> shift) & 0xFF;
            // With alpha 128, a channel of 100 over one of 200 gives 100 + 200 * 127 / 255 = 199.
            // The cap keeps a sum from spilling into the next channel.
            return std::min<std::uint32_t>(255,
                                           top + below * (255 - alpha) / 255);
          };
          colors[at] = over(alpha, 24) << 24 | over(p[2], 16) << 16 |
                       over(p[1], 8) << 8 | over(p[0], 0);
        } else {
          std::uint8_t value = 0;
          if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            // One bit a pixel, the leftmost highest: column 10 is bit 0x20 of byte 1.
            value = (line[column / 8] & (0x80 >> (column % 8))) ? 255 : 0;
          } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            value = line[column];
          }
          // Where glyphs overlap, such as a letter and its accent, the stronger coverage stays, so
          // a faint edge cannot erase a stroke.
          coverage[at] = std::max(coverage[at], value);
        }
      }
    }
  }
  hb_buffer_destroy(buffer);

  glyph.color = !colors.empty();
  const std::size_t box = static_cast<std::size_t>(glyph.width) * glyph.height;
  if (glyph.color) {
    glyph.pixels.assign(box, 0);
  } else {
    glyph.coverage.assign(box, 0);
  }
  if (face.fixed_color) {
    // Scaled to fit the box, centred, each pixel the mean of those it
    // covers.
    const double scale =
        std::min(static_cast<double>(glyph.width) / canvas_width,
                 static_cast<double>(glyph.height) / canvas_height);
    const int width = std::max(1, static_cast<int>(canvas_width * scale));
    const int height = std::max(1, static_cast<int>(canvas_height * scale));
    const int left = (glyph.width - width) / 2;
    const int top = (glyph.height - height) / 2;
    for (int y = 0; y < height; ++y) {
      const int from_y = static_cast<int>(y / scale);
      const int to_y =
          std::max(from_y + 1,
                   std::min(canvas_height, static_cast<int>((y + 1) / scale)));
      for (int x = 0; x < width; ++x) {
        const int from_x = static_cast<int>(x / scale);
        const int to_x =
            std::max(from_x + 1,
                     std::min(canvas_width, static_cast<int>((x + 1) / scale)));
        std::uint64_t sums[4] = {0, 0, 0, 0};
        std::uint64_t samples = 0;
        for (int sy = from_y; sy < to_y && sy < canvas_height; ++sy) {
          for (int sx = from_x; sx < to_x && sx < canvas_width; ++sx) {
            const std::size_t at =
                static_cast<std::size_t>(sy) * canvas_width + sx;
            // Coverage travels in the top byte, so one averaging loop serves both kinds; it is
            // taken back out of that byte below. Colours are premultiplied, so transparent pixels
            // do not tint the mean.
            const std::uint32_t value =
                glyph.color ? colors[at] : std::uint32_t{coverage[at]} << 24;
            for (int channel = 0; channel < 4; ++channel) {
              sums[channel] += (value >> (8 * channel)) & 0xFF;
            }
            ++samples;
          }
        }
        if (samples == 0) continue;
        std::uint32_t mean = 0;
        for (int channel = 0; channel < 4; ++channel) {
          // Half the sample count is added to round to nearest: a sum of 100 over 64 samples gives
          // 2.
          mean |= static_cast<std::uint32_t>((sums[channel] + samples / 2) /
                                             samples)
                  << (8 * channel);
        }
        const std::size_t at =
            static_cast<std::size_t>(top + y) * glyph.width + left + x;
        if (glyph.color) {
          glyph.pixels[at] = mean;
        } else {
          glyph.coverage[at] = static_cast<std::uint8_t>(mean >> 24);
        }
      }
    }
  } else {
    // On the cell's baseline; a glyph narrower or wider than its box (a
    // fallback font's) centred across it.
    const int left = (glyph.width - canvas_width) / 2;
    // Lines up the two baselines. A fallback font of ascent 18 on a baseline of 15 starts at -3,
    // and its top three rows are cut off.
    const int top = metrics_.baseline - ascent;
    for (int y = 0; y < canvas_height; ++y) {
      const int box_y = top + y;
      if (box_y < 0 || box_y >= glyph.height) continue;
      for (int x = 0; x < canvas_width; ++x) {
        const int box_x = left + x;
        if (box_x < 0 || box_x >= glyph.width) continue;
        const std::size_t from = static_cast<std::size_t>(y) * canvas_width + x;
        const std::size_t to =
            static_cast<std::size_t>(box_y) * glyph.width + box_x;
        if (glyph.color) {
          glyph.pixels[to] = colors[from];
        } else {
          glyph.coverage[to] = coverage[from];
        }
      }
    }
  }
  // Judged from the finished box, since a drawn cluster may leave no mark, as a wide space does.
  glyph.empty = glyph.color
                    ? std::all_of(glyph.pixels.begin(), glyph.pixels.end(),
                                  [](std::uint32_t p) { return p == 0; })
                    : std::all_of(glyph.coverage.begin(), glyph.coverage.end(),
                                  [](std::uint8_t c) { return c == 0; });
}

}  // namespace textreel::raster
