#include "converter/svg/svg_writer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <type_traits>
#include <vector>

#include "converter/internal/workers.h"
#include "converter/svg/svg_document.h"
#include "converter/svg/svg_plan.h"
#include "converter/svg/svg_rows.h"

namespace textreel::svg {

namespace {

using text::PlayOptions;
using text::TextReel;
using text::WrittenFacts;

// The shown frames below which the SVG is spelled on one thread: a short
// film is done before threads would start.
constexpr std::size_t kFramesForThreads = 4 * kChunkFrames;
// The chunks of frames one thread spells at a time, and the definitions:
// small enough that the threads' pieces of the SVG stay a few megabytes
// between two writes.
constexpr std::size_t kChunksATask = 16;
// About the most bytes of layers one task spells, so that the pieces the
// threads hold between two writes stay small for frames of many new rows.
constexpr std::uint64_t kLayerBytesATask = 256 * 1024;

// The frames of layers one task spells: whole chunks, at most
// kChunksATask, fewer when the frames' layers take more than about
// kLayerBytesATask, as weighed from the plan.
std::size_t FramesATask(const FramePlan& plan, std::size_t frames) {
  std::uint64_t bytes = 0;
  for (const Drawing& drawing : plan.drawings) {
    bytes += drawing.uses == 1
                 ? drawing.spelling.size
                 : static_cast<std::uint64_t>(drawing.uses) * kUseBytes;
  }
  const std::uint64_t frame_bytes =
      std::max<std::uint64_t>(bytes / std::max<std::size_t>(frames, 1), 1);
  const std::uint64_t chunks = kLayerBytesATask / (frame_bytes * kChunkFrames);
  return std::clamp<std::uint64_t>(chunks, 1, kChunksATask) * kChunkFrames;
}
constexpr std::size_t kDefinitionsATask = 1024;
// The most pairs of rows a thread takes at a time to measure: fewer when
// there are few, so that each thread gets several takes.
constexpr std::size_t kPairsATake = 1024;

// The size of `bytes` and two hashes of them, each of 64 bits, made with
// multipliers of their own.
Measured MeasureBytes(std::string_view bytes) {
  std::uint64_t hash = 0x9E3779B97F4A7C15u ^ bytes.size();
  std::uint64_t check = 0xC2B2AE3D27D4EB4Fu ^ bytes.size();
  const auto mix = [&](std::uint64_t word) {
    hash = (hash ^ word) * 0xBF58476D1CE4E5B9u;
    hash ^= hash >> 29;
    check = (check + word) * 0x94D049BB133111EBu;
    check ^= check >> 32;
  };
  std::size_t at = 0;
  for (; at + 8 <= bytes.size(); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + at, 8);
    mix(word);
  }
  std::uint64_t last = 0;
  std::memcpy(&last, bytes.data() + at, bytes.size() - at);
  mix(last);
  hash *= 0x94D049BB133111EBu;
  check *= 0xBF58476D1CE4E5B9u;
  return {bytes.size(), hash ^ (hash >> 31), check ^ (check >> 29)};
}

// The spellings the plan weighs, each made once: a row's whole spelling
// by its index, an overlay by its pair of rows. Prepare numbers the pairs
// of rows that follow each other in a place, in one pass, and spells them
// and the rows the frames show on the threads, before the plan asks for
// them by frame and place; any other pair is spelled when it is first
// asked for.
class SpellingMeasure final : public RowMeasure {
 public:
  SpellingMeasure(const TextReel& reel, const StyleClasses& classes)
      : reel_(reel),
        classes_(classes),
        rows_(std::max<std::size_t>(reel.rows.size(), 1)),
        first_pairs_(rows_.size(), kNoPair),
        pair_slots_(1024) {}

  // Spells ahead, on `workers`, the rows `frames` show and every pair of
  // rows that follow each other in a place of them, and counts the cells
  // the frames change.
  void Prepare(internal::Workers& workers,
               const std::vector<ShownFrame>& frames, int height) {
    height_ = height;
    const auto places = static_cast<std::size_t>(height);
    slot_pairs_.assign(frames.size() * places, kNoPair);
    // A row is spelled whole with the pair of the place where the frames
    // first show it, from the same layout; the rows of the first frame on
    // their own.
    std::vector<char> seen(rows_.size(), 0);
    std::vector<std::uint32_t> first_rows;
    if (!frames.empty()) {
      for (int r = 0; r < height; ++r) {
        const std::uint32_t row = RowAt(reel_, frames[0].first_row, r);
        if (!seen[row]) first_rows.push_back(row);
        seen[row] = 1;
      }
    }
    // A pair for each row first shown by a change, and some more: room for
    // the first ones, which costs no memory until it is used.
    pair_values_.reserve(rows_.size());
    std::vector<std::int64_t> occurrences;
    occurrences.reserve(rows_.size());
    for (std::size_t f = 1; f < frames.size(); ++f) {
      for (int r = 0; r < height; ++r) {
        const std::uint32_t before = RowAt(reel_, frames[f - 1].first_row, r);
        const std::uint32_t row = RowAt(reel_, frames[f].first_row, r);
        if (before == row) continue;
        // A row met for the first time makes a new pair, found by its row
        // from then on.
        const bool first_sight = !seen[row];
        std::size_t index;
        if (first_sight) {
          index = AddPair(before, row);
          first_pairs_[row] = static_cast<std::uint32_t>(index);
          seen[row] = 1;
        } else {
          index = PairIndex(before, row);
        }
        if (index == occurrences.size()) {
          occurrences.push_back(0);
          pair_values_[index].place = static_cast<std::uint16_t>(r);
          pair_values_[index].spells_row = first_sight;
        }
        ++occurrences[index];
        slot_pairs_[f * places + static_cast<std::size_t>(r)] =
            static_cast<std::uint32_t>(index);
      }
    }
    // Each thread takes a block of the rows, and then blocks of the pairs
    // as it gets to them, so that a thread the system holds back leaves
    // the rest to the others. In a block, the pairs of a place mostly
    // follow each other, each one's row the next one's row under: each
    // place's last layout is kept for the next pair.
    const std::size_t tasks = workers.size();
    const std::size_t pairs = pair_values_.size();
    pair_sizes_.assign(pairs, 0);
    std::atomic<std::size_t> next_pairs{0};
    const std::size_t take =
        std::clamp<std::size_t>(pairs / (8 * tasks), 1, kPairsATake);
    workers.Run(tasks, [&](std::size_t k) {
      RowScratch scratch;
      std::string spelled;
      for (std::size_t i = k * first_rows.size() / tasks,
                       end = (k + 1) * first_rows.size() / tasks;
           i < end; ++i) {
        MeasureRow(first_rows[i], scratch, spelled);
      }
      std::vector<std::vector<PlacedCell>> laid(places);
      std::vector<std::uint32_t> laid_row(places, kNoPair);
      for (;;) {
        const std::size_t begin =
            next_pairs.fetch_add(take, std::memory_order_relaxed);
        if (begin >= pairs) break;
        for (std::size_t i = begin, end = std::min(begin + take, pairs);
             i < end; ++i) {
          MeasurePrepared(i, laid, laid_row, scratch, spelled);
        }
      }
    });
    changed_cells_ = 0;
    if (!frames.empty()) {
      for (int r = 0; r < height; ++r) {
        changed_cells_ += static_cast<std::int64_t>(
            reel_.row(RowAt(reel_, frames[0].first_row, r)).shapes.size());
      }
    }
    for (std::size_t i = 0; i < pairs; ++i) {
      changed_cells_ += occurrences[i] * pair_values_[i].changed_cells;
    }
  }

  // The cells the prepared frames change from one to the next, every cell
  // of the first counted.
  std::int64_t changed_cells() const { return changed_cells_; }

  Measured Row(std::uint32_t row) override {
    if (rows_[row].size == 0) MeasureRow(row, scratch_, spelled_);
    return rows_[row];
  }

  Measured Overlay(std::uint32_t under, std::uint32_t row) override {
    const std::size_t index = PairIndex(under, row);
    if (!pair_values_[index].measured) MeasurePair(index, scratch_, spelled_);
    return pair_values_[index].overlay;
  }

  Measured Change(std::size_t frame, int place, std::uint32_t before,
                  std::uint32_t row) override {
    const std::size_t slot = frame * static_cast<std::size_t>(height_) +
                             static_cast<std::size_t>(place);
    if (slot < slot_pairs_.size() && slot_pairs_[slot] != kNoPair) {
      return pair_values_[slot_pairs_[slot]].overlay;
    }
    return Overlay(before, row);
  }

  std::uint64_t ChangeSize(std::size_t frame, int place, std::uint32_t before,
                           std::uint32_t row) override {
    const std::size_t slot = frame * static_cast<std::size_t>(height_) +
                             static_cast<std::size_t>(place);
    if (slot < slot_pairs_.size() && slot_pairs_[slot] != kNoPair) {
      return pair_sizes_[slot_pairs_[slot]];
    }
    return Overlay(before, row).size;
  }

  std::uint32_t ChangeNumber(std::size_t frame, int place) const override {
    const std::size_t slot = frame * static_cast<std::size_t>(height_) +
                             static_cast<std::size_t>(place);
    return slot < slot_pairs_.size() ? slot_pairs_[slot] : kNoNumber;
  }
  std::size_t ChangeNumbers() const override { return pair_values_.size(); }

 private:
  static constexpr std::uint32_t kNoPair = ~std::uint32_t{0};

  struct PairValue {
    std::uint32_t under = 0;
    std::uint32_t row = 0;
    Measured overlay;
    std::int32_t changed_cells = 0;
    // The place where the frames first show the pair, and whether its row
    // is first shown there.
    std::uint16_t place = 0;
    bool spells_row = false;
    bool measured = false;
  };
  // A slot of the table of pairs: its key, and the pair's index + 1 (0 for
  // an empty slot).
  struct PairSlot {
    std::uint64_t key = 0;
    std::size_t index = 0;
  };

  static std::uint64_t PairKey(std::uint32_t under, std::uint32_t row) {
    return std::uint64_t{under} << 32 | row;
  }
  static std::size_t SlotOf(std::uint64_t key, std::size_t slots) {
    key *= 0x9E3779B97F4A7C15u;
    return static_cast<std::size_t>(key >> 20) & (slots - 1);
  }

  // Measures prepared pair `i`: its overlay, its row when it is the first
  // to show it, and the cells it changes. `laid` keeps each place's last
  // layout, of row laid_row[place], for the next pair there.
  void MeasurePrepared(std::size_t i,
                       std::vector<std::vector<PlacedCell>>& laid,
                       std::vector<std::uint32_t>& laid_row,
                       RowScratch& scratch, std::string& spelled) {
    PairValue& value = pair_values_[i];
    if (MeasurePlainPair(value, scratch, spelled)) {
      pair_sizes_[i] = static_cast<std::uint32_t>(value.overlay.size);
      if (value.spells_row && !reel_.row(value.row).shapes.empty()) {
        MeasureRow(value.row, scratch, spelled);
      }
      return;
    }
    const auto place = static_cast<std::size_t>(value.place);
    if (laid_row[place] == value.under) {
      scratch.under.swap(laid[place]);
    } else {
      PlaceCells(reel_.row(value.under), classes_, scratch.under);
    }
    PlaceCells(reel_.row(value.row), classes_, scratch.cells);
    MeasureLaidPair(value, scratch, spelled);
    pair_sizes_[i] = static_cast<std::uint32_t>(value.overlay.size);
    if (value.spells_row && !reel_.row(value.row).shapes.empty()) {
      spelled.clear();
      SpellCells(scratch.cells, spelled);
      rows_[value.row] = MeasureBytes(spelled);
    }
    laid[place].swap(scratch.cells);
    laid_row[place] = value.row;
  }

  void MeasureRow(std::uint32_t row, RowScratch& scratch,
                  std::string& spelled) {
    spelled.clear();
    SpellRow(reel_.row(row), classes_, scratch, spelled);
    rows_[row] = MeasureBytes(spelled);
  }

  // Spells pair `index` over one layout of its two rows, for its overlay
  // and the cells it changes.
  void MeasurePair(std::size_t index, RowScratch& scratch,
                   std::string& spelled) {
    PairValue& value = pair_values_[index];
    if (MeasurePlainPair(value, scratch, spelled)) return;
    PlaceCells(reel_.row(value.under), classes_, scratch.under);
    PlaceCells(reel_.row(value.row), classes_, scratch.cells);
    MeasureLaidPair(value, scratch, spelled);
  }

  // The same for a pair of rows of plain text, which need no layout; false
  // for any other pair.
  bool MeasurePlainPair(PairValue& value, RowScratch& scratch,
                        std::string& spelled) {
    const text::RowView under = reel_.row(value.under);
    const text::RowView row = reel_.row(value.row);
    if (!IsPlainText(under) || !IsPlainText(row)) return false;
    spelled.clear();
    SpellPlainOverlay(under.text, row.text, scratch, spelled);
    value.overlay = MeasureBytes(spelled);
    value.changed_cells =
        static_cast<std::int32_t>(CountPlainChanged(under.text, row.text));
    value.measured = true;
    return true;
  }

  // The same, the pair's rows laid out in scratch.under and scratch.cells.
  void MeasureLaidPair(PairValue& value, RowScratch& scratch,
                       std::string& spelled) {
    const int under_columns = reel_.row(value.under).columns;
    const int columns = reel_.row(value.row).columns;
    spelled.clear();
    SpellPlacedOverlay(under_columns, columns, scratch, spelled);
    value.overlay = MeasureBytes(spelled);
    value.changed_cells = static_cast<std::int32_t>(
        CountChangedCells(under_columns, columns, scratch));
    value.measured = true;
  }

  // A new pair (under, row), unmeasured, and its index.
  std::size_t AddPair(std::uint32_t under, std::uint32_t row) {
    pair_values_.push_back({under, row, {}, 0, 0, false, false});
    return pair_values_.size() - 1;
  }

  // The index of the pair (under, row), added unmeasured if new: the pair
  // a row was first shown in, or one in the table.
  std::size_t PairIndex(std::uint32_t under, std::uint32_t row) {
    const std::uint32_t first = first_pairs_[row];
    if (first != kNoPair && pair_values_[first].under == under) return first;
    const std::uint64_t key = PairKey(under, row);
    std::size_t slot = SlotOf(key, pair_slots_.size());
    for (; pair_slots_[slot].index != 0;
         slot = (slot + 1) & (pair_slots_.size() - 1)) {
      if (pair_slots_[slot].key == key) return pair_slots_[slot].index - 1;
    }
    const std::size_t index = AddPair(under, row);
    pair_slots_[slot] = {key, index + 1};
    if (2 * ++table_pairs_ > pair_slots_.size()) GrowPairs();
    return index;
  }

  void GrowPairs() {
    std::vector<PairSlot> slots(2 * pair_slots_.size());
    for (const PairSlot& held : pair_slots_) {
      if (held.index == 0) continue;
      std::size_t slot = SlotOf(held.key, slots.size());
      while (slots[slot].index != 0) slot = (slot + 1) & (slots.size() - 1);
      slots[slot] = held;
    }
    pair_slots_.swap(slots);
  }

  const TextReel& reel_;
  const StyleClasses& classes_;
  // Each row's whole spelling, measured; a size of 0 for a row not yet
  // spelled, which no row spelled has.
  std::vector<Measured> rows_;
  // The pairs, in the order they were added; for each row, the pair the
  // frames first show it in, or kNoPair; and a table of the other pairs by
  // key, never more than half full.
  std::vector<PairValue> pair_values_;
  std::vector<std::uint32_t> first_pairs_;
  // The sizes of the overlays of the pairs prepared, apart, for the plan.
  std::vector<std::uint32_t> pair_sizes_;
  std::vector<PairSlot> pair_slots_;
  std::size_t table_pairs_ = 0;
  // For each place of each prepared frame, the pair it changes, or
  // kNoPair.
  int height_ = 1;
  std::vector<std::uint32_t> slot_pairs_;
  std::int64_t changed_cells_ = 0;
  RowScratch scratch_;
  std::string spelled_;
};

// Where the SVG's text goes, piece by piece, in order.
class SvgOut {
 public:
  virtual ~SvgOut() = default;
  virtual void Put(std::string_view bytes) = 0;
};

class StringOut final : public SvgOut {
 public:
  explicit StringOut(std::string& text) : text_(text) {}
  void Put(std::string_view bytes) override { text_ += bytes; }

 private:
  std::string& text_;
};

// Registers in `classes` the rows `frames` show, in the order they first
// show them, so that the classes are numbered in that order. Most rows
// register nothing (plain text on the page's ground): the frames are shared
// out in stretches among `threads`, each listing, in order, the rows its
// stretch shows that register something, and the lists are then taken in
// the stretches' order on the calling thread, each row the first time.
void RegisterShownRows(const TextReel& reel,
                       const std::vector<ShownFrame>& frames, int height,
                       internal::Workers& threads, StyleClasses& classes) {
  const std::size_t table_rows = std::max<std::size_t>(reel.rows.size(), 1);
  const std::size_t stretches =
      std::clamp<std::size_t>(frames.size() / kChunkFrames, 1, threads.size());
  std::vector<std::vector<std::uint32_t>> registering(stretches);
  threads.Run(stretches, [&](std::size_t k) {
    // The rows the stretch has looked at, one bit each.
    std::vector<std::uint64_t> seen((table_rows + 63) / 64, 0);
    const std::size_t end = frames.size() * (k + 1) / stretches;
    for (std::size_t f = frames.size() * k / stretches; f < end; ++f) {
      for (int r = 0; r < height; ++r) {
        const std::uint32_t row = RowAt(reel, frames[f].first_row, r);
        std::uint64_t& word = seen[row / 64];
        const std::uint64_t bit = std::uint64_t{1} << (row % 64);
        if ((word & bit) != 0) continue;
        word |= bit;
        if (StyleClasses::Registers(reel.row(row))) {
          registering[k].push_back(row);
        }
      }
    }
  });
  std::vector<char> registered(table_rows, 0);
  for (const std::vector<std::uint32_t>& rows : registering) {
    for (const std::uint32_t row : rows) {
      if (registered[row] != 0) continue;
      registered[row] = 1;
      classes.Register(reel.row(row));
    }
  }
}

// Spells the SVG of `reel` through `out`, a long one on the threads of
// `workers` when given.
void SpellSvg(const TextReel& reel, const PlayOptions& options,
              WrittenFacts* facts, SvgOut& out, internal::Workers* workers) {
  const int height = std::max(reel.height, 1);
  const int width = std::max(reel.width, 1);
  const ShownFrames shown = ShowFrames(reel, options);
  const std::vector<ShownFrame>& frames = shown.frames;

  // A short animation is spelled on the calling thread alone.
  internal::Workers one(1);
  internal::Workers& threads =
      workers != nullptr && frames.size() >= kFramesForThreads ? *workers : one;

  StyleClasses classes;
  RegisterShownRows(reel, frames, height, threads, classes);
  // Then the classes the cursors are drawn in.
  bool cursors = false;
  {
    RowScratch scratch;
    for (const ShownFrame& frame : frames) {
      const std::optional<text::FrameCursor> cursor = text::DrawnCursor(
          reel, static_cast<std::int64_t>(frame.first_row /
                                          static_cast<std::size_t>(height)));
      if (!cursor) continue;
      cursors = true;
      RegisterCursor(reel.row(RowAt(reel, frame.first_row, cursor->row)),
                     *cursor, classes, scratch);
    }
  }

  SpellingMeasure measure(reel, classes);
  measure.Prepare(threads, frames, height);
  const FramePlan plan = PlanFrames(reel, height, frames, measure);
  const Definitions definitions = NumberDefinitions(plan);
  const CursorDrawings cursor_drawings =
      DrawCursors(reel, frames, height, classes);

  std::uint64_t size = 0;
  const auto put = [&](std::string_view bytes) {
    size += bytes.size();
    out.Put(bytes);
  };
  std::string text;
  AppendHead(text, width, height, shown, plan.drawn_whole, options, classes,
             reel.colors, cursors);
  put(text);

  // The definitions, then the layers, each in pieces spelled on the
  // threads a round at a time; with more than one thread, the calling
  // thread writes one round's pieces while the others spell the next.
  const std::size_t spelling = std::max<std::size_t>(threads.size() - 1, 1);
  const std::size_t first_speller = threads.size() > 1 ? 1 : 0;
  std::vector<std::string> pieces(spelling);
  std::vector<std::string> written(spelling);
  std::vector<DrawingSpeller> spellers(spelling, DrawingSpeller(reel, classes));
  std::vector<std::string> scratch(spelling);
  // Runs rounds of `spell(k, piece, speller, scratch)`, for pieces k = 0,
  // 1, ... up to `count`, and writes the pieces in order.
  const auto in_rounds = [&](std::size_t count, auto&& spell) {
    const auto write_all = [&](std::vector<std::string>& round) {
      for (std::string& piece : round) {
        put(piece);
        piece.clear();
      }
    };
    for (std::size_t begin = 0; begin < count; begin += spelling) {
      pieces.swap(written);
      threads.Run(threads.size(), [&](std::size_t k) {
        if (k < first_speller) {
          write_all(written);
          return;
        }
        const std::size_t piece = k - first_speller;
        pieces[piece].clear();
        if (begin + piece < count) {
          spell(begin + piece, pieces[piece], spellers[piece], scratch[piece]);
        }
      });
      if (first_speller == 0) write_all(pieces);
    }
    if (first_speller > 0) {
      write_all(pieces);
    }
    for (std::string& piece : written) piece.clear();
  };
  const std::vector<std::size_t>& order = definitions.order;
  in_rounds(
      (order.size() + kDefinitionsATask - 1) / kDefinitionsATask,
      [&](std::size_t k, std::string& piece, DrawingSpeller& speller,
          std::string& spare) {
        const std::size_t from = k * kDefinitionsATask;
        const std::size_t to = std::min(from + kDefinitionsATask, order.size());
        for (std::size_t i = from; i < to; ++i) {
          AppendDefinition(piece, plan, definitions, order[i], speller, spare);
        }
      });
  text.clear();
  AppendCursorDefinitions(text, cursor_drawings);
  AppendScreen(text, width, height);
  put(text);
  const std::size_t frames_a_task = FramesATask(plan, frames.size());
  in_rounds((frames.size() + frames_a_task - 1) / frames_a_task,
            [&](std::size_t k, std::string& piece, DrawingSpeller& speller,
                std::string&) {
              const std::size_t from = k * frames_a_task;
              const std::size_t to =
                  std::min(from + frames_a_task, frames.size());
              AppendLayers(piece, plan, definitions, cursor_drawings, height,
                           shown.animated(), shown.poster, from, to,
                           frames.size(), speller);
            });
  text.clear();
  AppendTail(text);
  put(text);
  if (facts != nullptr) {
    facts->size = size;
    facts->frames = static_cast<std::int64_t>(frames.size());
    facts->changed_cells = measure.changed_cells();
    facts->frames_too_short = shown.too_short;
  }
}

// Hands the SVG's pieces to a page's `put` (WriteWholePage).
template <typename PutBytes>
class PutOut final : public SvgOut {
 public:
  explicit PutOut(const PutBytes& put) : put_(put) {}
  void Put(std::string_view bytes) override { put_(bytes); }

 private:
  const PutBytes& put_;
};

}  // namespace

std::string SvgText(const TextReel& reel, const PlayOptions& options,
                    WrittenFacts* facts, internal::Workers* workers) {
  std::string svg;
  StringOut out(svg);
  SpellSvg(reel, options, facts, out, workers);
  return svg;
}

Status WriteSvg(ByteSink& sink, std::string_view path, const TextReel& reel,
                const PlayOptions& options, WrittenFacts* facts,
                internal::Workers* workers) {
  return WriteWholePage(sink, path, [&](auto& put) {
    PutOut<std::remove_cvref_t<decltype(put)>> out(put);
    SpellSvg(reel, options, facts, out, workers);
  });
}

}  // namespace textreel::svg
