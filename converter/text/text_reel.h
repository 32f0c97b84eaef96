// The character reel: every frame of an animation as rows of character
// cells, which the writers of the character road (the player page, the
// SVG) spell.
//
// Each distinct row is stored once, in flat storage of the reel's own, and
// a frame is a row index per row. How the rows are read from a frame file,
// and how a page spells them, is left to the readers and the writers.

#ifndef TEXTREEL_CONVERTER_TEXT_TEXT_REEL_H_
#define TEXTREEL_CONVERTER_TEXT_TEXT_REEL_H_

#include <algorithm>
#include <cassert>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "converter/internal/byte_stream.h"
#include "converter/text/text_row.h"

namespace textreel::text {

// One row of cells as the reel holds it: views into the reel's storage,
// valid while the reel stands and no row is added. The members read as
// TextRow's do.
struct RowView {
  std::string_view text;
  std::span<const CellShape> shapes;
  std::span<const StyleRun> runs;
  int columns = 0;

  RowView() = default;
  RowView(std::string_view text_in, std::span<const CellShape> shapes_in,
          std::span<const StyleRun> runs_in, int columns_in)
      : text(text_in), shapes(shapes_in), runs(runs_in), columns(columns_in) {}
  // A TextRow seen as the reel would hold it.
  RowView(const TextRow& row)  // NOLINT: a row is a view of itself
      : text(row.text),
        shapes(row.shapes),
        runs(row.runs),
        columns(row.columns) {}
};

// Rows one after another in flat storage: their characters in one byte
// stream, their shapes and runs in one array each, and a small entry per
// row. A row whose every cell is one code point and one column (most rows
// of most animations) stores no shapes, and one whose cells are all of the
// default style no runs: their views point into shared arrays of such
// shapes and runs. Row 0 is the empty row.
//
// A table appended to another keeps its storage, its entries too, as a
// segment of its own (up to kMaxSegments of them), so that joining the
// tables of a reel read in parts copies nothing a row.
class RowTable {
 public:
  // The tables one table can be made of by Append.
  static constexpr std::size_t kMaxSegments = 4096;

  RowTable() { Clear(); }
  RowTable(const RowTable&) = delete;
  RowTable& operator=(const RowTable&) = delete;
  RowTable(RowTable&&) = default;
  RowTable& operator=(RowTable&&) = default;

  // Leaves the empty row alone in the table.
  void Clear();
  // Room for `rows` more rows without growing the table of entries, and
  // for `text_bytes` more of their characters.
  void Reserve(std::size_t rows, std::size_t text_bytes = 0) {
    Segment& segment = segments_.back();
    segment.entries.reserve(segment.entries.size() + rows);
    segment.text.Reserve(segment.text.size() + text_bytes);
  }
  // Stores a copy of `row` and returns its index.
  std::uint32_t Add(RowView row);
  // Takes `other`'s rows after these, all but its empty row 0, leaving
  // `other` empty: its row i (from 1) becomes row i + the returned offset
  // here. Its storage moves whole; views of its rows stay valid. Past
  // kMaxSegments segments, the rows are copied instead.
  std::uint32_t Append(RowTable&& other);
  RowView operator[](std::uint32_t index) const;
  // The characters of row `index` alone, RowView's `text`.
  std::string_view text(std::uint32_t index) const {
    const Segment& segment = SegmentOf(index);
    const Entry& entry = segment.entries[index - segment.base];
    return {segment.text.view().data() + entry.text_offset, entry.text_size};
  }
  std::size_t size() const { return size_; }
  // The bytes the table holds for its rows.
  std::size_t StoredBytes() const;

 private:
  struct Entry {
    // Into the segment's text.
    std::uint64_t text_offset = 0;
    std::uint32_t text_size = 0;
    // Into the segment's shapes, or kPlain for a row of plain shapes.
    std::uint32_t shapes_offset = 0;
    // Into the segment's runs, or kPlain for a row of one run of the
    // default style.
    std::uint32_t runs_offset = 0;
    // At most kMaxColumns each.
    std::uint16_t cell_count = 0;
    std::uint16_t run_count = 0;
    std::uint16_t columns = 0;
  };
  static_assert(kMaxColumns < 0xFFFF);
  static constexpr std::uint32_t kPlain = 0xFFFFFFFF;

  // One table's storage: the rows from index `begin` on (up to the next
  // segment's), row i being entries[i - base]. A byte stream past a
  // megabyte grows by remapping, never by copying, which matters for the
  // characters of a million distinct rows.
  struct Segment {
    std::uint32_t begin = 0;
    std::uint32_t base = 0;
    internal::ByteStream text;
    std::vector<CellShape> shapes;
    std::vector<StyleRun> runs;
    std::vector<Entry> entries;
  };

  const Segment& SegmentOf(std::uint32_t index) const {
    if (segments_.size() == 1) return segments_[0];
    // The last segment that begins at or before `index`.
    const auto after = std::upper_bound(begins_.begin(), begins_.end(), index);
    return segments_[static_cast<std::size_t>(after - begins_.begin()) - 1];
  }

  // Rows are added to the last segment.
  std::vector<Segment> segments_;
  // Each segment's `begin`, for finding a row's segment.
  std::vector<std::uint32_t> begins_;
  std::size_t size_ = 0;
};

// An allocator whose elements made without a value are left unwritten,
// so that storage sized for threads to fill is first touched by them, not
// zeroed ahead on one.
template <typename T>
struct UnwrittenAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnwrittenAllocator<U>;
  };
  UnwrittenAllocator() = default;
  template <typename U>
  UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* at, Arguments&&... arguments) {
    ::new (static_cast<void*>(at)) U(std::forward<Arguments>(arguments)...);
  }
};

// The rows of every frame as indexes into a table of rows, each frame held
// at its own height: a frame of separators' lines keeps as many rows as it
// has, not those of the tallest frame. Read through operator[] and the
// iterators, the frames are all `height()` rows, a frame's rows past its
// own the empty row 0, so that a writer that lays the frames out padded
// sees them so; frame() gives a frame's own rows.
class FrameRows {
 public:
  // The padded rows in order, read as values. It keeps its frame and row
  // apart, so that a walk along the rows divides by the height only where
  // it jumps.
  class Iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = std::uint32_t;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = std::uint32_t;

    Iterator() = default;
    Iterator(const FrameRows* rows, std::size_t at)
        : rows_(rows), frame_(at / rows->height_), row_(at % rows->height_) {}
    std::uint32_t operator*() const { return rows_->At(frame_, row_); }
    std::uint32_t operator[](difference_type n) const { return *(*this + n); }
    Iterator& operator++() {
      if (++row_ == rows_->height_) {
        row_ = 0;
        ++frame_;
      }
      return *this;
    }
    Iterator operator++(int) {
      Iterator before = *this;
      ++*this;
      return before;
    }
    Iterator& operator--() {
      if (row_ == 0) {
        row_ = rows_->height_;
        --frame_;
      }
      --row_;
      return *this;
    }
    Iterator operator--(int) {
      Iterator before = *this;
      --*this;
      return before;
    }
    Iterator& operator+=(difference_type n) {
      return *this = Iterator(rows_, at() + static_cast<std::size_t>(n));
    }
    Iterator& operator-=(difference_type n) {
      return *this = Iterator(rows_, at() - static_cast<std::size_t>(n));
    }
    friend Iterator operator+(Iterator it, difference_type n) {
      return it += n;
    }
    friend Iterator operator+(difference_type n, Iterator it) {
      return it += n;
    }
    friend Iterator operator-(Iterator it, difference_type n) {
      return it -= n;
    }
    friend difference_type operator-(const Iterator& a, const Iterator& b) {
      return static_cast<difference_type>(a.at()) -
             static_cast<difference_type>(b.at());
    }
    friend bool operator==(const Iterator& a, const Iterator& b) {
      return a.frame_ == b.frame_ && a.row_ == b.row_;
    }
    friend auto operator<=>(const Iterator& a, const Iterator& b) {
      return a.at() <=> b.at();
    }

   private:
    std::size_t at() const { return frame_ * rows_->height_ + row_; }

    const FrameRows* rows_ = nullptr;
    std::size_t frame_ = 0;
    std::size_t row_ = 0;
  };

  // No frames, each of `height` rows (at least 1) when padded.
  FrameRows() { Clear(1); }
  explicit FrameRows(int height) { Clear(height); }

  void Clear(int height) {
    height_ = static_cast<std::size_t>(height > 0 ? height : 1);
    rows_.clear();
    starts_.assign(1, 0);
    padded_ = false;
  }
  // Adds a frame of `rows`, its first height() at most.
  void AddFrame(std::span<const std::uint32_t> rows) {
    const std::size_t own = std::min(rows.size(), height_);
    rows_.insert(rows_.end(), rows.begin(),
                 rows.begin() + static_cast<std::ptrdiff_t>(own));
    starts_.push_back(rows_.size());
    padded_ = padded_ || own < height_;
  }
  // Adds frames of `sizes` rows each, every size at most height(), and
  // returns their rows, one frame's after another's, unwritten, for the
  // caller to fill: valid until the next frame is added, or beyond where
  // Reserve made room for it.
  std::span<std::uint32_t> AddFrames(std::span<const std::uint32_t> sizes) {
    const std::size_t first = rows_.size();
    std::size_t end = first;
    starts_.reserve(starts_.size() + sizes.size());
    for (const std::uint32_t size : sizes) {
      assert(size <= height_);
      end += size;
      starts_.push_back(end);
      padded_ = padded_ || size < height_;
    }
    rows_.resize(end);
    return std::span<std::uint32_t>(rows_.data() + first, end - first);
  }
  // Room for `frames` frames of `rows` rows in all.
  void Reserve(std::size_t frames, std::size_t rows) {
    starts_.reserve(frames + 1);
    rows_.reserve(rows);
  }

  std::size_t height() const { return height_; }
  std::size_t frame_count() const { return starts_.size() - 1; }
  // Frame f's own rows, at most height() of them.
  std::span<const std::uint32_t> frame(std::size_t f) const {
    return std::span<const std::uint32_t>(rows_.data() + starts_[f],
                                          starts_[f + 1] - starts_[f]);
  }
  // Row at % height() of frame at / height(), padded: 0 past the frame's
  // own rows.
  std::uint32_t operator[](std::size_t at) const {
    if (!padded_) return rows_[at];
    return At(at / height_, at % height_);
  }
  // The rows of every frame padded: frame_count() * height().
  std::size_t size() const { return frame_count() * height_; }
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }
  // The bytes held, what the frames' own rows take and not their padding.
  std::size_t StoredBytes() const {
    return rows_.size() * sizeof(std::uint32_t) +
           starts_.size() * sizeof(std::size_t);
  }

 private:
  std::size_t height_ = 1;
  // The frames' own rows one after another; frame f's from starts_[f] to
  // starts_[f + 1].
  std::vector<std::uint32_t, UnwrittenAllocator<std::uint32_t>> rows_;
  std::vector<std::size_t> starts_;
  // Whether some frame is shorter than height_.
  bool padded_ = false;

  // Row r of frame f, padded.
  std::uint32_t At(std::size_t f, std::size_t r) const {
    if (!padded_) return rows_[f * height_ + r];
    const std::size_t from = starts_[f];
    return from + r < starts_[f + 1] ? rows_[from + r] : 0;
  }
};

// How a frame's cursor is drawn, as a terminal's program sets it.
enum class CursorShape : std::uint8_t { kBlock, kUnderline, kBar };

// Where a frame's cursor stands and how it shows. A cursor that is not
// visible keeps its place, as a terminal's does.
struct FrameCursor {
  // From 0: the column, counted in columns (a wide cell takes two), and
  // the row.
  int column = 0;
  int row = 0;
  bool visible = true;
  CursorShape shape = CursorShape::kBlock;
  bool blinking = false;

  friend bool operator==(const FrameCursor&, const FrameCursor&) = default;
};

// A named place in the reel, from which the reader may play on.
struct Chapter {
  // The frame it begins at, from 0.
  std::int64_t frame = 0;
  // UTF-8; may be empty.
  std::string label;
};

// The colours a page shows the cells of the default colours in, as a
// recording's theme names them: 0xRRGGBB, or kDefaultColor for the page's
// own (its theme's).
struct ReelColors {
  std::uint32_t foreground = kDefaultColor;
  std::uint32_t background = kDefaultColor;

  friend bool operator==(const ReelColors&, const ReelColors&) = default;
};

// Every frame converted, as indexes into a table of rows.
struct TextReel {
  // Columns of the widest row (its trailing plain blanks left out) and
  // rows of the tallest frame (at least 1): every frame is shown `height`
  // rows high, a shorter one padded with empty rows.
  int width = 0;
  int height = 0;
  // Rows as decoded; rows[0] is the empty row. The same row may stand in
  // the table more than once (two lines that decode alike).
  RowTable rows;
  // Frame f's rows, frame_rows.frame(f); padded, row r (from 0) of frame
  // f (from 0) is rows[frame_rows[f * height + r]]. Its height is this
  // reel's `height`.
  FrameRows frame_rows;
  // The ticks each frame is shown, at least 1.
  std::vector<int> durations;
  // How the bytes were read.
  TextEncoding encoding = TextEncoding::kUtf8;
  // Each frame's cursor, one a frame; or none at all, where what was read
  // has no cursor (a frame file).
  std::vector<FrameCursor> cursors;
  // The chapters, in the order of their frames; none for a reel without.
  std::vector<Chapter> chapters;
  // The default colours, where what was read names them (a recording's
  // theme); a frame file's are the page's own.
  ReelColors colors;

  std::int64_t frame_count() const {
    return static_cast<std::int64_t>(durations.size());
  }
  // The row with index `index`, or the empty row for an index the table
  // does not hold.
  RowView row(std::uint32_t index) const {
    return index < rows.size() ? rows[index] : RowView{};
  }
};

// Frame `frame`'s cursor as the writers draw it: visible, and within the
// reel's `width` x `height` cells; none where it is hidden, off the
// screen, or the reel has no cursors. Blinking is never drawn: the cursor
// returned does not blink.
inline std::optional<FrameCursor> DrawnCursor(const TextReel& reel,
                                              std::int64_t frame) {
  if (frame < 0 || static_cast<std::size_t>(frame) >= reel.cursors.size()) {
    return std::nullopt;
  }
  const FrameCursor& cursor = reel.cursors[static_cast<std::size_t>(frame)];
  if (!cursor.visible || cursor.column < 0 || cursor.row < 0 ||
      cursor.column >= reel.width || cursor.row >= reel.height) {
    return std::nullopt;
  }
  FrameCursor drawn = cursor;
  drawn.blinking = false;
  return drawn;
}

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_TEXT_REEL_H_
