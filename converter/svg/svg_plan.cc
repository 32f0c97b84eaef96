#include "converter/svg/svg_plan.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace textreel::svg {

namespace {

using text::TextReel;

std::uint64_t Mix(std::uint64_t value) {
  value ^= value >> 30;
  value *= 0xBF58476D1CE4E5B9u;
  value ^= value >> 27;
  value *= 0x94D049BB133111EBu;
  return value ^ (value >> 31);
}

// The drawings of a plan, each one spelling: a drawing is looked up by its
// base and its measured spelling.
class Drawings {
 public:
  // Room for `expected` drawings before the table grows.
  Drawings(std::vector<Drawing>& drawings, std::size_t expected)
      : drawings_(drawings),
        slots_(std::bit_ceil(std::max<std::size_t>(2 * expected, 1024))) {}

  // The index of `drawing`, added when no drawing spells as it does.
  std::int64_t Find(const Drawing& drawing) {
    const std::uint64_t full_key = Key(drawing);
    const auto key = static_cast<std::uint32_t>(full_key >> 32);
    std::size_t slot = SlotOf(full_key, slots_.size());
    for (; slots_[slot].index != 0; slot = (slot + 1) & (slots_.size() - 1)) {
      if (slots_[slot].key != key) continue;
      const Drawing& held = drawings_[slots_[slot].index - 1];
      if (held.base == drawing.base && held.spelling == drawing.spelling) {
        return static_cast<std::int64_t>(slots_[slot].index - 1);
      }
    }
    drawings_.push_back(drawing);
    slots_[slot] = {key, static_cast<std::uint32_t>(drawings_.size())};
    if (2 * drawings_.size() > slots_.size()) Grow();
    return static_cast<std::int64_t>(drawings_.size() - 1);
  }

 private:
  // A slot of the table: the high half of a drawing's key, and its index
  // + 1 (0 for an empty slot).
  struct Slot {
    std::uint32_t key = 0;
    std::uint32_t index = 0;
  };

  static std::uint64_t Key(const Drawing& drawing) {
    return Mix(drawing.spelling.hash ^
               Mix(static_cast<std::uint64_t>(drawing.base)));
  }
  static std::size_t SlotOf(std::uint64_t key, std::size_t slots) {
    return static_cast<std::size_t>(key) & (slots - 1);
  }

  void Grow() {
    std::vector<Slot> slots(2 * slots_.size());
    for (const Slot& held : slots_) {
      if (held.index == 0) continue;
      std::size_t slot = SlotOf(Key(drawings_[held.index - 1]), slots.size());
      while (slots[slot].index != 0) slot = (slot + 1) & (slots.size() - 1);
      slots[slot] = held;
    }
    slots_.swap(slots);
  }

  std::vector<Drawing>& drawings_;
  // Never more than half full.
  std::vector<Slot> slots_;
};

}  // namespace

std::int64_t PercentUnits(std::int64_t time, std::int64_t total) {
  return static_cast<std::int64_t>(
      std::llround(static_cast<long double>(time) * kPercentUnits / total));
}

namespace {

// Joins to the frame before it every frame of `shown` too short to have
// an offset of its own, as ShowFrames says, the poster with it.
void JoinTooShort(ShownFrames& shown, std::int64_t tick) {
  std::vector<ShownFrame>& frames = shown.frames;
  std::int64_t total = 0;
  std::int64_t shortest = frames[0].ticks;
  for (const ShownFrame& frame : frames) {
    total += frame.ticks * tick;
    shortest = std::min(shortest, frame.ticks);
  }
  // A frame of at least a step starts a step or more after the one before
  // it and ends a step or more before the end: none is too short.
  if (shortest * tick >= (total + kPercentUnits - 1) / kPercentUnits) return;
  std::size_t kept = 0;
  std::int64_t start = frames[0].ticks * tick;
  std::int64_t kept_offset = 0;
  std::int64_t offset = PercentUnits(start, total);
  for (std::size_t f = 1; f < frames.size(); ++f) {
    const std::int64_t next_start = start + frames[f].ticks * tick;
    const std::int64_t next_offset = PercentUnits(next_start, total);
    const bool own = offset > kept_offset && offset < next_offset;
    if (own) {
      frames[++kept] = frames[f];
      kept_offset = offset;
    } else {
      frames[kept].ticks += frames[f].ticks;
      ++shown.too_short;
    }
    if (shown.poster == f) shown.poster = kept;
    start = next_start;
    offset = next_offset;
  }
  frames.resize(kept + 1);
}

}  // namespace

ShownFrames ShowFrames(const TextReel& reel, const text::PlayOptions& options) {
  ShownFrames shown;
  const int height = std::max(reel.height, 1);
  const std::int64_t frame_count = reel.frame_count();
  if (options.still_frame > 0 || frame_count == 0) {
    const std::int64_t still =
        frame_count == 0
            ? 0
            : std::clamp<std::int64_t>(options.still_frame, 1, frame_count) - 1;
    shown.frames.push_back({static_cast<std::size_t>(still * height), 1});
    return shown;
  }
  const std::int64_t poster =
      std::clamp<std::int64_t>(options.poster_frame, 1, frame_count) - 1;
  for (std::int64_t f = 0; f < frame_count; ++f) {
    const auto first = static_cast<std::size_t>(f * height);
    const std::int64_t ticks = reel.durations[static_cast<std::size_t>(f)];
    // A frame that repeats the rows of the one before, and its cursor as
    // drawn, is shown with it.
    if (!shown.frames.empty() &&
        std::equal(reel.frame_rows.begin() + first,
                   reel.frame_rows.begin() + first + height,
                   reel.frame_rows.begin() + shown.frames.back().first_row) &&
        text::DrawnCursor(reel, f) ==
            text::DrawnCursor(reel, static_cast<std::int64_t>(
                                        shown.frames.back().first_row /
                                        static_cast<std::size_t>(height)))) {
      shown.frames.back().ticks += ticks;
    } else {
      shown.frames.push_back({first, ticks});
    }
    if (f == poster) shown.poster = shown.frames.size() - 1;
  }
  JoinTooShort(shown, options.tick);
  if (!shown.animated()) shown.poster = 0;
  return shown;
}

FramePlan PlanFrames(const TextReel& reel, int height,
                     const std::vector<ShownFrame>& frames,
                     RowMeasure& measure) {
  FramePlan plan;
  const auto places = static_cast<std::size_t>(height);
  plan.shows.reserve(frames.size() * places);
  plan.drawn_whole.assign(frames.size(), 1);
  // Most drawings are rows of the reel drawn whole.
  const std::size_t expected =
      std::min(reel.rows.size(), frames.size() * places);
  plan.drawings.reserve(expected);
  Drawings drawings(plan.drawings, expected);
  // The drawing of each numbered pair of rows drawn as a change, once
  // found.
  std::vector<std::int32_t> pair_drawings(measure.ChangeNumbers(), -1);
  // Which rows hold no cell, and how many rows of frames and drawings
  // over it show each drawing, apart from the drawings, so that the plan
  // reads and counts them in small arrays.
  std::vector<char> empty_rows(std::max<std::size_t>(reel.rows.size(), 1), 1);
  for (std::uint32_t row = 1; row < reel.rows.size(); ++row) {
    empty_rows[row] = reel.rows[row].shapes.empty() ? 1 : 0;
  }
  const auto empty = [&](std::uint32_t row) {
    return row >= empty_rows.size() || empty_rows[row] != 0;
  };
  std::vector<std::int32_t> uses;
  uses.reserve(expected);
  const auto find = [&](const Drawing& drawing) {
    const std::int64_t index = drawings.Find(drawing);
    if (static_cast<std::size_t>(index) == uses.size()) uses.push_back(0);
    return index;
  };
  // For each row of the reel, its drawing whole once made; for each place
  // of a frame, the whole row last shown there and its drawing.
  std::vector<std::int64_t> whole(std::max<std::size_t>(reel.rows.size(), 1),
                                  -1);
  std::vector<std::int64_t> place_base(places, -1);
  std::vector<std::uint32_t> place_base_row(places, 0);
  // Which rows of a frame weighed as changes draw an overlay.
  std::vector<char> changed(places, 0);
  // For each place, the row whose cost drawn whole was last weighed there
  // and that cost, which holds until a frame drawn whole draws rows whole.
  constexpr std::uint32_t kNoRow = ~std::uint32_t{0};
  std::vector<std::uint32_t> weighed_row(places, kNoRow);
  std::vector<std::uint64_t> weighed_cost(places, 0);
  // The sum of weighed_cost over the places, once every place is weighed
  // (from the first frame of changes after a whole frame on), and the
  // places whose row a frame changes.
  bool weighed_all = false;
  std::uint64_t weighed_sum = 0;
  std::vector<int> moved;
  moved.reserve(places);
  const auto weigh = [&](std::size_t place, std::uint32_t row) {
    weighed_row[place] = row;
    weighed_cost[place] = empty(row)        ? kEmptyRowBytes
                          : whole[row] >= 0 ? kUseBytes
                                            : measure.Row(row).size;
    return weighed_cost[place];
  };
  for (std::size_t f = 0; f < frames.size(); ++f) {
    const std::size_t first = frames[f].first_row;
    if (f % kChunkFrames > 0) {
      const std::size_t before_first = frames[f - 1].first_row;
      moved.clear();
      for (int r = 0; r < height; ++r) {
        if (RowAt(reel, before_first, r) != RowAt(reel, first, r)) {
          moved.push_back(r);
        }
      }
      // A place whose row stays keeps its cost: only the moved ones are
      // weighed again.
      if (!weighed_all) {
        weighed_sum = 0;
        for (int r = 0; r < height; ++r) {
          weighed_sum +=
              weigh(static_cast<std::size_t>(r), RowAt(reel, first, r));
        }
        weighed_all = true;
      } else {
        for (const int r : moved) {
          const auto place = static_cast<std::size_t>(r);
          weighed_sum -= weighed_cost[place];
          weighed_sum += weigh(place, RowAt(reel, first, r));
        }
      }
      const std::uint64_t whole_bytes = weighed_sum;
      std::uint64_t change_bytes = 0;
      for (const int r : moved) {
        const auto place = static_cast<std::size_t>(r);
        changed[place] = 0;
        const std::uint64_t overlay = measure.ChangeSize(
            f, r, RowAt(reel, before_first, r), RowAt(reel, first, r));
        if (overlay == 0) continue;
        change_bytes += overlay + kChangeRowBytes;
        changed[place] = 1;
      }
      if (change_bytes <= whole_bytes) {
        plan.drawn_whole[f] = 0;
        const std::size_t at = plan.shows.size();
        plan.shows.resize(at + places, -1);
        for (const int r : moved) {
          if (!changed[static_cast<std::size_t>(r)]) continue;
          const std::uint32_t before = RowAt(reel, before_first, r);
          const std::uint32_t row = RowAt(reel, first, r);
          const std::uint32_t number = measure.ChangeNumber(f, r);
          std::int64_t shown =
              number == RowMeasure::kNoNumber ? -1 : pair_drawings[number];
          if (shown < 0) {
            shown = find({Drawing::Kind::kOverlay, row, before, -1,
                          measure.Change(f, r, before, row)});
            if (number != RowMeasure::kNoNumber) {
              pair_drawings[number] = static_cast<std::int32_t>(shown);
            }
          }
          ++uses[static_cast<std::size_t>(shown)];
          plan.shows[at + static_cast<std::size_t>(r)] = shown;
        }
        // The whole rows last shown in each place stay what they were, as
        // a base for rows drawn over them in a whole frame.
        continue;
      }
    }
    weighed_all = false;
    std::fill(weighed_row.begin(), weighed_row.end(), kNoRow);
    for (int r = 0; r < height; ++r) {
      const auto place = static_cast<std::size_t>(r);
      const std::uint32_t row = RowAt(reel, first, r);
      if (empty(row)) {
        plan.shows.push_back(-1);
        continue;
      }
      std::int64_t shown = whole[row];
      if (shown < 0) {
        const Measured spelled = measure.Row(row);
        if (place_base[place] >= 0) {
          const std::uint32_t under = place_base_row[place];
          const Measured overlay =
              f > 0 && under == RowAt(reel, frames[f - 1].first_row, r)
                  ? measure.Change(f, r, under, row)
                  : measure.Overlay(under, row);
          if (overlay.size + kOverBaseBytes < spelled.size) {
            shown = find({Drawing::Kind::kOverlay, row, place_base_row[place],
                          place_base[place], overlay});
            ++uses[static_cast<std::size_t>(place_base[place])];
          }
        }
        if (shown < 0) {
          shown = whole[row] = find({Drawing::Kind::kRow, row, 0, -1, spelled});
        }
      }
      if (plan.drawings[static_cast<std::size_t>(shown)].base < 0) {
        place_base[place] = shown;
        place_base_row[place] = row;
      }
      ++uses[static_cast<std::size_t>(shown)];
      plan.shows.push_back(shown);
    }
  }
  for (std::size_t i = 0; i < uses.size(); ++i) {
    plan.drawings[i].uses = uses[i];
  }
  return plan;
}

}  // namespace textreel::svg
