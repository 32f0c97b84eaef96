#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "converter/raster/frame_painter.h"
#include "converter/raster/frame_timing.h"
#include "converter/raster/picture.h"
#include "converter/raster/picture_writers.h"

namespace textreel::raster {
namespace {

// Frames a thread draws in a row each round; the frame before them is
// drawn again, to find what changed.
constexpr std::size_t kFramesATask = 8;
// The longest delay a frame's block holds, in centiseconds.
constexpr std::int64_t kLongestDelay = 0xFFFF;
// Bytes gathered before they go to the sink.
constexpr std::size_t kWriteChunk = 1 << 20;

int AppendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
  static_cast<std::string*>(gif->UserData)
      ->append(reinterpret_cast<const char*>(bytes),
               static_cast<std::size_t>(length));
  return length;
}

struct GifCloser {
  void operator()(GifFileType* gif) const {
    int error = 0;
    EGifCloseFile(gif, &error);
  }
};
using GifHandle = std::unique_ptr<GifFileType, GifCloser>;

GifHandle OpenGif(std::string& out) {
  int error = 0;
  return GifHandle(EGifOpen(&out, AppendBytes, &error));
}

struct MapCloser {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using MapHandle = std::unique_ptr<ColorMapObject, MapCloser>;

// A colour map of `colors` and room for one index more (the transparent
// one), its size a power of 2 as GIF's are.
MapHandle MapOf(const std::vector<std::uint32_t>& colors) {
  int size = 2;
  while (size < static_cast<int>(colors.size()) + 1) size *= 2;
  MapHandle map(GifMakeMapObject(size, nullptr));
  for (int i = 0; i < size; ++i) {
    const std::uint32_t color =
        i < static_cast<int>(colors.size()) ? colors[i] : 0;
    map->Colors[i] = {static_cast<GifByteType>(color >> 16),
                      static_cast<GifByteType>(color >> 8),
                      static_cast<GifByteType>(color)};
  }
  return map;
}

// Colours to palette indexes: an open table, looked up a pixel at a time,
// kept at most half full.
class ColorIndex {
 public:
  void Assign(const std::vector<std::uint32_t>& colors) {
    keys_.assign(kFirstSize, kEmpty);
    values_.assign(kFirstSize, 0);
    count_ = 0;
    for (std::size_t i = 0; i < colors.size(); ++i) {
      Add(colors[i], static_cast<int>(i));
    }
  }
  // Gives `color`, which has none yet, the index `index`.
  void Add(std::uint32_t color, int index) {
    if (2 * (count_ + 1) > keys_.size()) Grow();
    Put(color, static_cast<std::uint8_t>(index));
    ++count_;
  }
  // The colour's index, or -1 where it has none.
  int Find(std::uint32_t color) const {
    if (keys_.empty()) return -1;
    const std::size_t mask = keys_.size() - 1;
    for (std::size_t slot = Slot(color) & mask;; slot = (slot + 1) & mask) {
      if (keys_[slot] == color) return values_[slot];
      if (keys_[slot] == kEmpty) return -1;
    }
  }

 private:
  static constexpr std::size_t kFirstSize = 1024;
  // No pixel is this: colours are 0xRRGGBB.
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFF;
  static std::size_t Slot(std::uint32_t color) {
    return static_cast<std::size_t>(color * 0x9E3779B1u) ^ (color >> 13);
  }
  void Put(std::uint32_t color, std::uint8_t value) {
    const std::size_t mask = keys_.size() - 1;
    std::size_t slot = Slot(color) & mask;
    while (keys_[slot] != kEmpty) slot = (slot + 1) & mask;
    keys_[slot] = color;
    values_[slot] = value;
  }
  void Grow() {
    std::vector<std::uint32_t> keys = std::move(keys_);
    std::vector<std::uint8_t> values = std::move(values_);
    const std::size_t size = std::max(kFirstSize, 2 * keys.size());
    keys_.assign(size, kEmpty);
    values_.assign(size, 0);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != kEmpty) Put(keys[i], values[i]);
    }
  }
  std::vector<std::uint32_t> keys_;
  std::vector<std::uint8_t> values_;
  std::size_t count_ = 0;
};

// A palette of at most 255 of `counts`' colours (colour to pixels): all of
// them where they are as few, else the 255 most used, which keep the
// cells' own colours exactly, and for each of the others the index of its
// nearest among those (in RGB), in `index`.
std::vector<std::uint32_t> PopularPalette(
    const std::unordered_map<std::uint32_t, std::uint32_t>& counts,
    ColorIndex& index) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> by_use(counts.begin(),
                                                              counts.end());
  std::sort(by_use.begin(), by_use.end(), [](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : a.first < b.first;
  });
  const std::size_t kept = std::min<std::size_t>(by_use.size(), 255);
  std::vector<std::uint32_t> palette;
  index.Assign({});
  for (std::size_t i = 0; i < kept; ++i) {
    index.Add(by_use[i].first, static_cast<int>(i));
    palette.push_back(by_use[i].first);
  }
  const auto channel = [](std::uint32_t color, int shift) {
    return static_cast<int>((color >> shift) & 0xFF);
  };
  for (std::size_t i = kept; i < by_use.size(); ++i) {
    const std::uint32_t color = by_use[i].first;
    int nearest = 0;
    int best = 1 << 30;
    for (std::size_t p = 0; p < kept; ++p) {
      int distance = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const int d = channel(color, shift) - channel(palette[p], shift);
        distance += d * d;
      }
      if (distance < best) {
        best = distance;
        nearest = static_cast<int>(p);
      }
    }
    index.Add(color, nearest);
  }
  return palette;
}

// The string table giflib's LZW encoder builds as a frame's indexes go
// in, followed alongside so that a pixel free to be either transparent or
// its own colour can be the one that carries on the string being matched:
// a longer match is fewer codes. It starts as giflib's does for
// `bits`-bit indexes and starts again where giflib's fills up.
class StringTable {
 public:
  void Start(int bits) {
    first_code_ = (1 << std::max(bits, 2)) + 2;
    Clear();
  }
  // The code of the string matched so far and `pixel` after it: -1 where
  // the table has none, -2 at the start of a string.
  int Next(int pixel) const {
    return prefix_ < 0 ? -2 : Lookup(prefix_, pixel);
  }
  // Puts `pixel` after the string, `next` being Next(pixel).
  void Add(int pixel, int next) {
    if (next == -2) {
      prefix_ = pixel;
    } else if (next >= 0) {
      prefix_ = next;
    } else {
      Insert(prefix_, pixel, next_code_++);
      prefix_ = pixel;
      if (next_code_ >= kLastCode) Clear();
    }
  }

 private:
  static constexpr int kLastCode = 4095;
  static constexpr std::size_t kSlots = 8192;
  static std::uint32_t Key(int prefix, int pixel) {
    return static_cast<std::uint32_t>(prefix) << 8 |
           static_cast<std::uint32_t>(pixel);
  }
  static std::size_t Slot(std::uint32_t key) {
    return (key * 0x9E3779B1u >> 19) & (kSlots - 1);
  }
  int Lookup(int prefix, int pixel) const {
    const std::uint32_t key = Key(prefix, pixel);
    for (std::size_t slot = Slot(key);; slot = (slot + 1) & (kSlots - 1)) {
      const Entry& entry = entries_[slot];
      if (entry.generation != generation_) return -1;
      if (entry.key == key) return entry.code;
    }
  }
  void Insert(int prefix, int pixel, int code) {
    std::size_t slot = Slot(Key(prefix, pixel));
    while (entries_[slot].generation == generation_) {
      slot = (slot + 1) & (kSlots - 1);
    }
    entries_[slot] = {generation_, Key(prefix, pixel), code};
  }
  void Clear() {
    ++generation_;
    next_code_ = first_code_;
    prefix_ = -1;
  }
  struct Entry {
    std::uint32_t generation = 0;
    std::uint32_t key = 0;
    int code = 0;
  };
  std::vector<Entry> entries_ = std::vector<Entry>(kSlots);
  std::uint32_t generation_ = 0;
  int first_code_ = 0;
  int next_code_ = 0;
  int prefix_ = -1;
};

// One frame encoded: its image block (descriptor, colour map, data), or
// nothing where it shows the same pixels as the frame before.
struct EncodedFrame {
  std::string image;
  bool unchanged = false;
  int transparent = NO_TRANSPARENT_COLOR;
};

// The work of one thread: its painter, the frame before and the frame
// drawn, and a giflib encoder whose output is one frame's image block.
class FrameEncoder {
 public:
  FrameEncoder(FramePainter& painter,
               const std::optional<std::vector<std::uint32_t>>& global)
      : painter_(painter), global_(global) {
    gif_ = OpenGif(out_);
    // The screen's own colour map, which frames without one of their own
    // are written in; its bytes are not kept.
    global_map_ = MapOf(global ? *global : std::vector<std::uint32_t>{});
    if (gif_ != nullptr) {
      EGifPutScreenDesc(gif_.get(), painter.width(), painter.height(), 8, 0,
                        global_map_.get());
    }
    if (global) global_index_.Assign(*global);
  }

  bool ok() const { return gif_ != nullptr; }

  // Frame `frame`, after `before` (the frame shown before it, or -1 for
  // none).
  void Encode(std::int64_t before, std::int64_t frame, EncodedFrame& encoded) {
    if (before >= 0 && before != drawn_) {
      painter_.Paint(before, previous_);
    } else if (before >= 0) {
      std::swap(previous_, current_);
    }
    painter_.Paint(frame, current_);
    drawn_ = frame;
    encoded = EncodedFrame();
    const int width = current_.width;
    const int height = current_.height;
    // The rectangle of the pixels that changed.
    int left = 0, top = 0, right = width, bottom = height;
    const bool first = before < 0;
    if (!first) {
      left = width;
      right = 0;
      top = height;
      bottom = 0;
      for (int y = 0; y < height; ++y) {
        const std::uint32_t* now = &current_.pixels[std::size_t(y) * width];
        const std::uint32_t* was = &previous_.pixels[std::size_t(y) * width];
        int x = 0;
        while (x < width && now[x] == was[x]) ++x;
        if (x == width) continue;
        int last = width - 1;
        while (now[last] == was[last]) --last;
        left = std::min(left, x);
        right = std::max(right, last + 1);
        top = std::min(top, y);
        bottom = y + 1;
      }
      if (right <= left) {
        encoded.unchanged = true;
        return;
      }
    }
    // The colours of the pixels that changed, in the reel's palette where
    // they all stand in it, else in one of the frame's own.
    const auto changed = [&](int x, int y) {
      const std::size_t at = std::size_t(y) * width + x;
      return first || current_.pixels[at] != previous_.pixels[at];
    };
    bool in_global = global_.has_value();
    for (int y = top; y < bottom && in_global; ++y) {
      for (int x = left; x < right; ++x) {
        if (changed(x, y) &&
            global_index_.Find(current_.pixels[std::size_t(y) * width + x]) <
                0) {
          in_global = false;
          break;
        }
      }
    }
    const ColorIndex* index = &global_index_;
    MapHandle local;
    int colors = in_global ? static_cast<int>(global_->size()) : 0;
    if (!in_global) {
      counts_.clear();
      for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
          if (changed(x, y))
            ++counts_[current_.pixels[std::size_t(y) * width + x]];
        }
      }
      const std::vector<std::uint32_t> own =
          PopularPalette(counts_, local_index_);
      local = MapOf(own);
      colors = static_cast<int>(own.size());
      index = &local_index_;
    }
    const int transparent = first ? NO_TRANSPARENT_COLOR : colors;
    encoded.transparent = transparent;
    const int box_width = right - left;
    line_.resize(static_cast<std::size_t>(box_width));
    // Each pixel of the rectangle: its index (-1 for none), whether it
    // changed, and whether its cell holds a changed pixel.
    const CellMetrics& cell = painter_.cell();
    const int cell_columns = (width + cell.width - 1) / cell.width;
    changed_cells_.assign(static_cast<std::size_t>(cell_columns) *
                              ((height + cell.height - 1) / cell.height),
                          0);
    const std::size_t box =
        static_cast<std::size_t>(box_width) * (bottom - top);
    own_.resize(box);
    pixel_changed_.resize(box);
    std::uint32_t last_color = 0xFFFFFFFF;
    int last_index = -1;
    for (int y = top; y < bottom; ++y) {
      char* changed_cells =
          changed_cells_.data() +
          static_cast<std::size_t>(y / cell.height) * cell_columns;
      const std::size_t row = static_cast<std::size_t>(y - top) * box_width;
      for (int x = left; x < right; ++x) {
        const std::uint32_t color = current_.pixels[std::size_t(y) * width + x];
        if (color != last_color) {
          last_color = color;
          last_index = index->Find(color);
        }
        const bool pixel_changed = changed(x, y);
        own_[row + (x - left)] = static_cast<std::int16_t>(last_index);
        pixel_changed_[row + (x - left)] = pixel_changed;
        if (pixel_changed) changed_cells[x / cell.width] = 1;
      }
    }
    // The rectangle's indexes three ways, the smallest kept. By pixels: an
    // unchanged pixel is transparent. By cells: a cell with a changed
    // pixel is drawn whole, so that its glyph repeats the pixels of the
    // cells drawn alike, which LZW codes as one string. Whole: every pixel
    // drawn, for frames whose changes are everywhere. An unchanged pixel
    // not drawn is transparent or its own colour, whichever carries on the
    // string being matched.
    enum class Way { kByPixels, kByCells, kWhole };
    const auto encode = [&](Way way, std::string& image) {
      out_.clear();
      // giflib drops the colour map of the image before without freeing it
      // when this one has none.
      if (gif_->Image.ColorMap != nullptr) {
        GifFreeMapObject(gif_->Image.ColorMap);
        gif_->Image.ColorMap = nullptr;
      }
      if (EGifPutImageDesc(gif_.get(), left, top, box_width, bottom - top,
                           false, local.get()) == GIF_ERROR) {
        return;
      }
      const ColorMapObject* map = local ? local.get() : global_map_.get();
      strings_.Start(map->BitsPerPixel);
      int last = -1;
      for (int y = top; y < bottom; ++y) {
        const std::size_t row = static_cast<std::size_t>(y - top) * box_width;
        const char* changed_cells =
            changed_cells_.data() +
            static_cast<std::size_t>(y / cell.height) * cell_columns;
        for (int x = left; x < right; ++x) {
          const int own = own_[row + (x - left)];
          const bool drawn = way == Way::kWhole ||
                             (way == Way::kByCells
                                  ? first || changed_cells[x / cell.width] != 0
                                  : pixel_changed_[row + (x - left)] != 0);
          int value = own;
          int next = own >= 0 ? strings_.Next(own) : -1;
          if (!drawn || own < 0) {
            const int next_transparent = strings_.Next(transparent);
            const bool own_continues = own >= 0 && next != -1;
            const bool transparent_continues = next_transparent != -1;
            // Where both carry it on, the run of the pixel before decides;
            // where neither does, transparent starts the new string.
            if (own < 0 ||
                (own_continues && transparent_continues ? own != last
                                                        : !own_continues)) {
              value = transparent;
              next = next_transparent;
            }
          }
          strings_.Add(value, next);
          last = value;
          line_[static_cast<std::size_t>(x - left)] =
              static_cast<GifPixelType>(value);
        }
        EGifPutLine(gif_.get(), line_.data(), box_width);
      }
      image.swap(out_);
    };
    encode(Way::kByPixels, encoded.image);
    for (const Way way : {Way::kByCells, Way::kWhole}) {
      if (first) break;
      encode(way, other_);
      if (!other_.empty() &&
          (encoded.image.empty() || other_.size() < encoded.image.size())) {
        encoded.image.swap(other_);
      }
    }
  }

 private:
  FramePainter& painter_;
  const std::optional<std::vector<std::uint32_t>>& global_;
  ColorIndex global_index_;
  ColorIndex local_index_;
  std::unordered_map<std::uint32_t, std::uint32_t> counts_;
  std::vector<char> changed_cells_;
  std::vector<std::int16_t> own_;
  std::vector<char> pixel_changed_;
  std::string out_;
  std::string other_;
  StringTable strings_;
  MapHandle global_map_;
  GifHandle gif_;
  Canvas previous_;
  Canvas current_;
  std::int64_t drawn_ = -1;
  std::vector<GifPixelType> line_;
};

// A frame's graphic control block: kept where it stands, shown for
// `delay` centiseconds, its `transparent` index (or none) not drawn.
std::string ControlBlock(std::int64_t delay, int transparent) {
  GraphicsControlBlock control;
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = static_cast<int>(delay);
  control.TransparentColor = transparent;
  GifByteType block[4];
  EGifGCBToExtension(&control, block);
  std::string out = "\x21\xF9\x04";
  out.append(reinterpret_cast<const char*>(block), 4);
  out += '\0';
  return out;
}

// A frame of one transparent pixel, to hold the picture past the longest
// delay a block can give.
constexpr std::string_view kEmptyImage(
    "\x2C\0\0\0\0\x01\0\x01\0\x80\0\0\0\0\0\0\x02\x02\x44\x01\0", 21);

}  // namespace

Status WriteGif(ByteSink& sink, std::string_view path,
                const text::TextReel& reel, const text::PlayOptions& options,
                text::WrittenFacts* facts, internal::Workers* workers) {
  PictureFrames frames;
  if (Status status = OpenPicture(reel, options, workers, kShortestGifFrame,
                                  "the GIF", path, frames);
      !status.ok()) {
    return status;
  }
  const std::size_t threads = frames.threads;
  Painters& painters = frames.painters;
  const FrameTimes& times = frames.times;
  const std::optional<std::vector<std::uint32_t>> global =
      ReelPalette(reel, painters.colors(), 255);
  std::vector<std::unique_ptr<FrameEncoder>> encoders;
  for (std::size_t k = 0; k < threads; ++k) {
    encoders.push_back(std::make_unique<FrameEncoder>(painters[k], global));
    if (!encoders.back()->ok()) {
      return Status::Rejected("cannot write the GIF", path,
                              "giflib could not start");
    }
  }
  std::uint64_t size = 0;
  std::int64_t written_frames = 0;
  const Status status = WriteWholePage(sink, path, [&](auto& put) {
    std::string out;
    GifHandle gif = OpenGif(out);
    EGifSetGifVersion(gif.get(), true);
    const MapHandle map = global ? MapOf(*global) : nullptr;
    EGifPutScreenDesc(gif.get(), painters.width(), painters.height(), 8, 0,
                      map.get());
    const std::int64_t plays = Plays(options.loop);
    if (plays != 1) {
      const std::int64_t repeats =
          plays == 0 ? 0 : std::min<std::int64_t>(plays - 1, 0xFFFF);
      const GifByteType count[3] = {1, static_cast<GifByteType>(repeats),
                                    static_cast<GifByteType>(repeats >> 8)};
      EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE);
      EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0");
      EGifPutExtensionBlock(gif.get(), 3, count);
      EGifPutExtensionTrailer(gif.get());
    }
    // The frame waiting for its delay, which frames of the same pixels
    // after it lengthen.
    EncodedFrame pending;
    std::int64_t pending_delay = 0;
    const auto flush = [&] {
      if (pending.image.empty()) return;
      std::int64_t delay = pending_delay;
      out += ControlBlock(std::min(delay, kLongestDelay), pending.transparent);
      out += pending.image;
      ++written_frames;
      for (delay -= kLongestDelay; delay > 0; delay -= kLongestDelay) {
        out += ControlBlock(std::min(delay, kLongestDelay), 0);
        out += kEmptyImage;
      }
      pending.image.clear();
      if (out.size() >= kWriteChunk) {
        size += out.size();
        put(std::string_view(out));
        out.clear();
      }
    };
    // A round's frames, frame i at i % their count.
    std::vector<EncodedFrame> round(threads * kFramesATask);
    InRounds(
        workers, threads, kFramesATask, times.frames.size(),
        [&](std::size_t k, std::size_t i) {
          encoders[k]->Encode(i == 0 ? -1 : times.frames[i - 1].frame,
                              times.frames[i].frame, round[i % round.size()]);
        },
        [&](std::size_t begin, std::size_t end) {
          for (std::size_t i = begin; i < end; ++i) {
            EncodedFrame& encoded = round[i % round.size()];
            const std::int64_t delay = DelayInSteps(times.frames[i], 10);
            if (encoded.unchanged) {
              pending_delay += delay;
              continue;
            }
            flush();
            pending = std::move(encoded);
            pending_delay = delay;
          }
          return true;
        });
    flush();
    gif.reset();  // writes the trailer
    size += out.size();
    put(std::string_view(out));
  });
  if (facts != nullptr && status.ok()) {
    facts->size = size;
    facts->frames = written_frames;
    facts->frames_too_short = times.merged;
  }
  return status;
}

}  // namespace textreel::raster
