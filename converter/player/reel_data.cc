#include "converter/player/reel_data.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstring>
#include <optional>
#include <string_view>

#include "converter/internal/json_text.h"
#include "converter/internal/number_text.h"

namespace textreel::player {

namespace {

using text::CellShape;
using text::CellStyle;
using text::RowView;
using text::StyleRun;
using text::StyleTable;
using text::TextReel;

// A reel row no frame has used yet.
constexpr std::uint32_t kUnseen = 0xFFFFFFFF;
// The least rows worth a thread of their own when rows are hashed and
// compared.
constexpr std::size_t kRowsAThread = 4096;
// The least rows of frames worth a thread of their own when the rows are
// ranked by their first use, a look at each.
constexpr std::size_t kFrameRowsAThread = 65536;

using internal::AppendJsonString;
using internal::AppendNumber;

void AppendColor(std::string& out, std::uint32_t color) {
  if (color == text::kDefaultColor) {
    out += "-1";
  } else {
    AppendNumber(out, color);
  }
}

// Whether the row's spelling leaves out its shapes, and its runs.
bool PlainShapes(RowView row) {
  return std::all_of(
      row.shapes.begin(), row.shapes.end(),
      [](const CellShape& shape) { return shape == CellShape{}; });
}
bool PlainStyle(RowView row) {
  return row.runs.empty() ||
         (row.runs.size() == 1 && row.runs[0].style.IsDefault());
}

// A cell's character in the row's shape string.
char ShapeCode(const CellShape& shape) {
  return static_cast<char>('0' + 2 * (shape.code_points - 1) +
                           (shape.columns - 1));
}

// A row as the page's data spells it (player/README.md): a plain string
// when every cell is one code point, one column and the default style.
void AppendRowSpelling(RowView row, const StyleTable& styles,
                       std::string& out) {
  const bool plain_shapes = PlainShapes(row);
  const bool plain_style = PlainStyle(row);
  if (plain_shapes && plain_style) {
    AppendJsonString(out, row.text);
    return;
  }
  out += '[';
  AppendJsonString(out, row.text);
  out += ",\"";
  if (!plain_shapes) {
    for (const CellShape& shape : row.shapes) {
      const char code = ShapeCode(shape);
      if (code == '\\') out += '\\';
      out += code;
    }
  }
  out += "\",[";
  if (!plain_style) {
    for (std::size_t i = 0; i < row.runs.size(); ++i) {
      if (i > 0) out += ',';
      AppendNumber(out, styles.Find(row.runs[i].style));
      out += ',';
      AppendNumber(out, row.runs[i].cells);
    }
  }
  out += "]]";
}

// Two rows the page spells alike: the same text, and the same shape codes
// and runs where the spelling holds them. A style's index stands for the
// style alone, so runs compare by their styles.
bool SameSpelling(RowView a, RowView b) {
  if (a.text != b.text) return false;
  const bool plain_shapes = PlainShapes(a);
  if (plain_shapes != PlainShapes(b)) return false;
  if (!plain_shapes &&
      !std::equal(a.shapes.begin(), a.shapes.end(), b.shapes.begin(),
                  b.shapes.end(), [](const CellShape& x, const CellShape& y) {
                    return ShapeCode(x) == ShapeCode(y);
                  })) {
    return false;
  }
  const bool plain_style = PlainStyle(a);
  if (plain_style != PlainStyle(b)) return false;
  return plain_style ||
         std::equal(a.runs.begin(), a.runs.end(), b.runs.begin(), b.runs.end());
}

// A 64-bit hash of words, for telling rows apart before comparing them.
class Hasher {
 public:
  explicit Hasher(std::uint64_t seed) : state_(seed * kMultiplier) {}

  void Add(std::uint64_t word) {
    state_ = std::rotl((state_ ^ word) * kMultiplier, 31) * kOther;
  }
  void AddBytes(std::string_view bytes) {
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
      std::uint64_t word;
      std::memcpy(&word, bytes.data() + i, 8);
      Add(word);
    }
    if (i < bytes.size()) {
      std::uint64_t word = 0;
      std::memcpy(&word, bytes.data() + i, bytes.size() - i);
      Add(word);
    }
  }
  std::uint64_t Finish() const {
    std::uint64_t h = state_;
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDu;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53u;
    h ^= h >> 33;
    return h;
  }

 private:
  static constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15u;
  static constexpr std::uint64_t kOther = 0xC2B2AE3D27D4EB4Fu;
  std::uint64_t state_;
};

// Hashes what SameSpelling compares, so that rows spelled alike hash alike.
std::uint64_t HashRow(RowView row) {
  Hasher hasher(row.text.size());
  hasher.AddBytes(row.text);
  const bool plain_shapes = PlainShapes(row);
  const bool plain_style = PlainStyle(row);
  hasher.Add((plain_shapes ? 1u : 0u) | (plain_style ? 2u : 0u));
  if (!plain_shapes) {
    std::uint64_t word = 0;
    int filled = 0;
    for (const CellShape& shape : row.shapes) {
      word = word << 8 | static_cast<unsigned char>(ShapeCode(shape));
      if (++filled == 8) {
        hasher.Add(word);
        word = 0;
        filled = 0;
      }
    }
    hasher.Add(word ^ row.shapes.size());
  }
  if (!plain_style) {
    for (const StyleRun& run : row.runs) {
      hasher.Add(std::uint64_t{run.style.foreground} << 32 |
                 run.style.background);
      hasher.Add(std::uint64_t{run.style.flags} << 32 | run.cells);
    }
  }
  return hasher.Finish();
}

// How many threads share `count` rows.
std::size_t ThreadsFor(std::size_t count, const internal::Workers& workers) {
  return std::clamp<std::size_t>(count / kRowsAThread, 1, workers.size());
}

// The styles as the data's "styles" array.
void AppendStylesJson(const StyleTable& styles, std::string& out) {
  out += '[';
  for (std::size_t i = 0; i < styles.size(); ++i) {
    if (i > 0) out += ',';
    out += '[';
    AppendColor(out, styles[i].foreground);
    out += ',';
    AppendColor(out, styles[i].background);
    out += ',';
    AppendNumber(out, styles[i].flags);
    out += ']';
  }
  out += ']';
}

}  // namespace

ReelData::ReelData(const TextReel& reel, const text::PlayOptions& options,
                   std::size_t member_bytes, internal::Workers& workers)
    : reel_(reel),
      options_(options),
      frames_(static_cast<std::size_t>(
          std::max<std::int64_t>(reel.frame_count(), 1))),
      height_(static_cast<std::size_t>(std::max(reel.height, 1))),
      cursor_items_(reel.cursors.empty() ? 0 : frames_) {
  NumberRows(workers);
  CutIntoMembers(member_bytes);
}

std::span<const std::uint32_t> ReelData::FrameAt(std::size_t frame) const {
  // A reel of no frames shows one frame of empty rows, and so does a frame
  // past those the reel holds rows for.
  if (frame >= reel_.frame_rows.frame_count()) {
    return std::span<const std::uint32_t>(blank_frame_);
  }
  return reel_.frame_rows.frame(frame);
}

std::uint32_t ReelData::ReelRow(std::uint32_t row) const {
  // An index the table does not hold shows the empty row, which is row 0.
  return row < reel_.rows.size() ? row : 0;
}

void ReelData::NumberRows(internal::Workers& workers) {
  // First the reel rows in the order the frames first use them (their
  // ranks), and for each frame the ranks used before it. The frames are
  // shared out in stretches among the threads, each listing the rows its
  // stretch uses first, in order, and how many each frame adds to the
  // list; the lists are then ranked in order on one thread, which looks
  // only at the rows they name.
  blank_frame_.assign(height_, 0);
  page_row_.assign(std::max<std::size_t>(reel_.rows.size(), 1), kUnseen);
  new_before_frame_.resize(frames_);
  frame_estimate_.resize(frames_);
  const std::size_t table_rows = page_row_.size();
  const std::size_t stretches = std::clamp<std::size_t>(
      frames_ * height_ / kFrameRowsAThread, 1, workers.size());
  struct Stretch {
    // The rows first used in the stretch, in order; frame f's own from
    // list[ends[f - first - 1]] (or the start) to list[ends[f - first]].
    std::vector<std::uint32_t> list;
    std::vector<std::uint32_t> ends;
  };
  std::vector<Stretch> stretch(stretches);
  const auto first_frame = [&](std::size_t k) {
    return frames_ * k / stretches;
  };
  workers.Run(stretches, [&](std::size_t k) {
    Stretch& own_stretch = stretch[k];
    const std::size_t begin = first_frame(k);
    const std::size_t end = first_frame(k + 1);
    own_stretch.ends.resize(end - begin);
    // The rows the stretch has used, one bit each.
    std::vector<std::uint64_t> used((table_rows + 63) / 64, 0);
    std::span<const std::uint32_t> before =
        begin > 0 ? FrameAt(begin - 1) : std::span<const std::uint32_t>();
    for (std::size_t f = begin; f < end; ++f) {
      const std::span<const std::uint32_t> own = FrameAt(f);
      std::uint32_t estimate = 3;
      for (std::size_t r = 0; r < own.size(); ++r) {
        const std::uint32_t row = ReelRow(own[r]);
        std::uint64_t& word = used[row / 64];
        const std::uint64_t bit = std::uint64_t{1} << (row % 64);
        if ((word & bit) == 0) {
          word |= bit;
          own_stretch.list.push_back(row);
        }
        // The same reel row as in the frame before is a '.'.
        estimate += r < before.size() && row == ReelRow(before[r]) ? 1 : 3;
      }
      frame_estimate_[f] = estimate;
      own_stretch.ends[f - begin] =
          static_cast<std::uint32_t>(own_stretch.list.size());
      before = own;
    }
  });
  std::vector<std::uint32_t> by_rank;
  for (std::size_t k = 0; k < stretches; ++k) {
    const Stretch& own_stretch = stretch[k];
    std::size_t at = 0;
    for (std::size_t f = first_frame(k); f < first_frame(k + 1); ++f) {
      new_before_frame_[f] = static_cast<std::uint32_t>(by_rank.size());
      for (const std::size_t end = own_stretch.ends[f - first_frame(k)];
           at < end; ++at) {
        const std::uint32_t row = own_stretch.list[at];
        std::uint32_t& rank = page_row_[row];
        if (rank == kUnseen) {
          rank = static_cast<std::uint32_t>(by_rank.size());
          by_rank.push_back(row);
        }
      }
    }
  }
  stretch = {};

  // Then the first rank spelled alike for each rank: rows hashed, and the
  // hashes shared out among the threads by their high bits, each thread
  // comparing the rows of its share in a table of its own, in rank order.
  const std::size_t ranks = by_rank.size();
  std::vector<std::uint64_t> hashes(ranks);
  const std::size_t threads = ThreadsFor(ranks, workers);
  workers.Run(threads, [&](std::size_t k) {
    const std::size_t end = ranks * (k + 1) / threads;
    for (std::size_t i = ranks * k / threads; i < end; ++i) {
      hashes[i] = HashRow(reel_.rows[by_rank[i]]);
    }
  });
  // The ranks of each share in rank order, as a counting sort lays them
  // out, so that a thread reads only its own.
  const auto share_of = [threads](std::uint64_t hash) {
    return static_cast<std::size_t>(((hash >> 32) * threads) >> 32);
  };
  std::vector<std::uint32_t> share_start(threads + 1, 0);
  for (const std::uint64_t hash : hashes) ++share_start[share_of(hash) + 1];
  for (std::size_t k = 0; k < threads; ++k) {
    share_start[k + 1] += share_start[k];
  }
  std::vector<std::uint32_t> by_share(ranks);
  {
    std::vector<std::uint32_t> filled(share_start.begin(),
                                      share_start.end() - 1);
    for (std::size_t i = 0; i < ranks; ++i) {
      by_share[filled[share_of(hashes[i])]++] = static_cast<std::uint32_t>(i);
    }
  }
  std::vector<std::uint32_t> spelled_as(ranks);
  workers.Run(threads, [&](std::size_t share) {
    const std::size_t begin = share_start[share];
    const std::size_t end = share_start[share + 1];
    std::vector<std::uint32_t> slots(std::bit_ceil(2 * (end - begin) + 2), 0);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t j = begin; j < end; ++j) {
      const std::uint32_t i = by_share[j];
      const std::uint64_t hash = hashes[i];
      for (std::size_t slot = static_cast<std::size_t>(hash) & mask;;
           slot = (slot + 1) & mask) {
        if (slots[slot] == 0) {
          slots[slot] = i + 1;
          spelled_as[i] = i;
          break;
        }
        const std::uint32_t other = slots[slot] - 1;
        if (hashes[other] == hash &&
            SameSpelling(reel_.rows[by_rank[other]], reel_.rows[by_rank[i]])) {
          spelled_as[i] = other;
          break;
        }
      }
    }
  });
  by_share = {};
  hashes = {};

  // Then the page rows: a rank spelled like no earlier one is the next
  // page row. by_rank becomes the reel row of each page row and spelled_as
  // the page row of each rank, both in place.
  std::uint32_t next = 0;
  std::size_t frame = 0;
  for (std::size_t i = 0; i < ranks; ++i) {
    for (; frame < frames_ && new_before_frame_[frame] == i; ++frame) {
      new_before_frame_[frame] = next;
    }
    if (spelled_as[i] == i) {
      by_rank[next] = by_rank[i];
      spelled_as[i] = next++;
    } else {
      spelled_as[i] = spelled_as[spelled_as[i]];
    }
  }
  for (; frame < frames_; ++frame) new_before_frame_[frame] = next;
  by_rank.resize(next);
  by_rank.shrink_to_fit();
  row_of_number_ = std::move(by_rank);
  const std::size_t parts = ThreadsFor(table_rows, workers);
  workers.Run(parts, [&](std::size_t k) {
    const std::size_t end = table_rows * (k + 1) / parts;
    for (std::size_t r = table_rows * k / parts; r < end; ++r) {
      if (page_row_[r] != kUnseen) page_row_[r] = spelled_as[page_row_[r]];
    }
  });

  // The styles, in the order the rows first use them: the rows of other
  // styles than the default found in shares on the threads, and their
  // styles then taken in order on one.
  const std::size_t numbers = row_of_number_.size();
  const std::size_t shares = ThreadsFor(numbers, workers);
  std::vector<std::vector<std::uint32_t>> styled(shares);
  workers.Run(shares, [&](std::size_t k) {
    const std::size_t end = numbers * (k + 1) / shares;
    for (std::size_t i = numbers * k / shares; i < end; ++i) {
      if (!PlainStyle(reel_.rows[row_of_number_[i]])) {
        styled[k].push_back(row_of_number_[i]);
      }
    }
  });
  for (const std::vector<std::uint32_t>& share : styled) {
    for (const std::uint32_t row : share) {
      for (const StyleRun& run : reel_.rows[row].runs) {
        styles_.IndexOf(run.style);
      }
    }
  }
}

void ReelData::CutIntoMembers(std::size_t member_bytes) {
  const std::size_t rows = row_of_number_.size();
  const std::size_t items = rows + 2 * frames_ + cursor_items_;
  std::size_t begin = 0;
  std::size_t taken = 128 + options_.title.size() + 2 * options_.font.size() +
                      16 * styles_.size();
  for (const text::Chapter& chapter : reel_.chapters) {
    taken += 16 + chapter.label.size();
  }
  estimated_size_ = 0;
  for (std::size_t i = 0; i < items; ++i) {
    if (i < rows) {
      const RowView row = reel_.rows[row_of_number_[i]];
      taken +=
          row.text.size() + 4 + (PlainStyle(row) ? 0 : 8 * row.runs.size());
    } else if (i < rows + frames_) {
      taken += frame_estimate_[i - rows];
    } else if (i < rows + 2 * frames_) {
      taken += 3;
    } else {
      taken += 8;
    }
    if (taken >= member_bytes && i + 1 < items) {
      members_.push_back({begin, i + 1});
      begin = i + 1;
      estimated_size_ += taken;
      taken = 0;
    }
  }
  members_.push_back({begin, items});
  estimated_size_ += taken;
  frame_estimate_ = {};
}

void ReelData::AppendHead(std::string& out) const {
  out += "{\"version\":1,\"title\":";
  AppendJsonString(out, options_.title);
  out += ",\"width\":";
  AppendNumber(out, reel_.width);
  out += ",\"height\":";
  AppendNumber(out, static_cast<std::int64_t>(height_));
  out += ",\"tick\":";
  AppendNumber(out, options_.tick);
  out += ",\"loop\":";
  switch (options_.loop.kind) {
    case LoopSetting::Kind::kForever:
      out += "\"forever\"";
      break;
    case LoopSetting::Kind::kOnce:
      out += "\"once\"";
      break;
    case LoopSetting::Kind::kTimes:
      AppendNumber(out, std::max<std::int64_t>(options_.loop.times, 1));
      break;
  }
  out += ",\"poster\":";
  const auto frames = static_cast<std::int64_t>(frames_);
  AppendNumber(out,
               std::clamp<std::int64_t>(options_.poster_frame, 1, frames) - 1);
  // A scheme and a font the page is given are left out where it is given
  // none, as are a page's own colours, its chapters and its cursors where
  // the reel has none, such as a frame file's.
  if (options_.scheme != text::ColorScheme::kAuto) {
    out += options_.scheme == text::ColorScheme::kDark
               ? ",\"scheme\":\"dark\""
               : ",\"scheme\":\"light\"";
  }
  if (!options_.font.empty()) {
    out += ",\"font\":";
    AppendJsonString(out, options_.font);
  }
  // The fit is left out where it is both ways, the default.
  static constexpr std::string_view kFitNames[] = {"", "width", "height",
                                                   "none"};
  if (options_.fit != FitChoice::kBoth) {
    out += ",\"fit\":\"";
    out += kFitNames[static_cast<int>(options_.fit)];
    out += '"';
  }
  if (options_.font_size > 0) {
    out += ",\"fontSize\":";
    AppendNumber(out, options_.font_size);
  }
  if (reel_.colors != text::ReelColors{}) {
    out += ",\"colors\":[";
    AppendColor(out, reel_.colors.foreground);
    out += ',';
    AppendColor(out, reel_.colors.background);
    out += ']';
  }
  bool chapters = false;
  for (const text::Chapter& chapter : reel_.chapters) {
    // A chapter past the frames has no place on the seek bar.
    if (chapter.frame < 0 || chapter.frame >= frames) continue;
    out += chapters ? ",[" : ",\"chapters\":[[";
    chapters = true;
    AppendNumber(out, chapter.frame);
    out += ',';
    AppendJsonString(out, chapter.label);
    out += ']';
  }
  if (chapters) out += ']';
  out += ",\"styles\":";
  AppendStylesJson(styles_, out);
  out += ",\"rows\":[";
}

void ReelData::AppendRow(std::size_t number, std::string& out) const {
  if (number > 0) out += ',';
  AppendRowSpelling(reel_.rows[row_of_number_[number]], styles_, out);
}

void ReelData::AppendFrame(std::size_t frame, std::string& out) const {
  out += frame == 0 ? "\"" : ",\"";
  std::uint32_t next = new_before_frame_[frame];
  const std::span<const std::uint32_t> own = FrameAt(frame);
  const std::span<const std::uint32_t> before =
      frame > 0 ? FrameAt(frame - 1) : std::span<const std::uint32_t>();
  // A token is at most seven digits of base 36 and a comma.
  const std::size_t at = out.size();
  out.resize(at + 8 * own.size());
  char* to = out.data() + at;
  for (std::size_t r = 0; r < own.size(); ++r) {
    const std::uint32_t number = page_row_[ReelRow(own[r])];
    if (number == next) {
      // The frames use page rows in order, so a row not used before is
      // always the next one.
      *to++ = '+';
      ++next;
    } else if (r < before.size() && number == page_row_[ReelRow(before[r])]) {
      *to++ = '.';
    } else {
      to = std::to_chars(to, to + 7, number, 36).ptr;
      *to++ = ',';
    }
  }
  out.resize(static_cast<std::size_t>(to - out.data()));
  out += '"';
}

void ReelData::AppendDuration(std::size_t frame, std::string& out) const {
  if (frame > 0) out += ',';
  AppendNumber(out, static_cast<std::int64_t>(frame) < reel_.frame_count()
                        ? reel_.durations[frame]
                        : 1);
}

void ReelData::AppendCursor(std::size_t frame, std::string& out) const {
  if (frame > 0) out += ',';
  const std::optional<text::FrameCursor> cursor =
      text::DrawnCursor(reel_, static_cast<std::int64_t>(frame));
  if (!cursor) {
    out += "0,0,0";
    return;
  }
  AppendNumber(out, cursor->column);
  out += ',';
  AppendNumber(out, cursor->row);
  out += ',';
  AppendNumber(out, static_cast<int>(cursor->shape) + 1);
}

void ReelData::AppendMember(std::size_t k, std::string& out) const {
  const Member& member = members_[k];
  const std::size_t rows = row_of_number_.size();
  const std::size_t cursors = rows + 2 * frames_;
  // The first member opens the document, whether or not the reel has rows
  // (a reel of empty frames has none).
  if (member.begin == 0) AppendHead(out);
  for (std::size_t i = member.begin; i < member.end; ++i) {
    if (i < rows) {
      AppendRow(i, out);
    } else if (i < rows + frames_) {
      if (i == rows) out += "],\"frames\":[";
      AppendFrame(i - rows, out);
    } else if (i < cursors) {
      if (i == rows + frames_) out += "],\"durations\":[";
      AppendDuration(i - rows - frames_, out);
    } else {
      if (i == cursors) out += "],\"cursors\":[";
      AppendCursor(i - cursors, out);
    }
  }
  if (member.end == cursors + cursor_items_) out += "]}";
}

}  // namespace textreel::player
