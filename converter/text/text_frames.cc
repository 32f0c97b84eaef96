#include "converter/text/text_frames.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "converter/internal/byte_stream.h"
#include "converter/reading/line_parts.h"
#include "converter/reading/line_source.h"
#include "converter/text/encoding_survey.h"
#include "converter/text/line_decoder.h"
#include "converter/text/utf8.h"

namespace textreel::text {

namespace {

// A byte order mark says how the file is written; it is no character of
// the first line.

// The encoding the survey's `totals` choose, told in `findings` when the
// data is not all UTF-8, with the place of its first invalid sequence,
// which is read from `source` (left where that reading ends).
TextEncoding ChooseAndTellEncoding(const Utf8Totals& totals, LineSource& source,
                                   const LineMarks& marks,
                                   ReaderFindings& findings) {
  const TextEncoding chosen = ChooseEncoding(totals);
  if (totals.invalid == 0) return chosen;
  const TextPlace place = PlaceOfByte(source, marks, totals.first_invalid);
  findings.guessed_invalid_sequences = totals.invalid;
  findings.guessed_multibyte_sequences = totals.multibyte;
  findings.first_invalid_line = place.line;
  findings.first_invalid_column = place.column;
  findings.guessed_windows_1252 = chosen == TextEncoding::kWindows1252;
  return chosen;
}

// A cell style as one number. Colours are 0xRRGGBB or kDefaultColor, so
// 25 bits each tell them apart, and the flags take 8. A style is the same
// number in every part of a run, so that lines keyed by it match across
// parts.
std::uint64_t StyleKey(const CellStyle& style) {
  const auto color = [](std::uint32_t value) -> std::uint64_t {
    return value == kDefaultColor ? std::uint64_t{1} << 24 : value;
  };
  return color(style.foreground) | color(style.background) << 25 |
         std::uint64_t{style.flags} << 50;
}

CellStyle StyleOfKey(std::uint64_t key) {
  const auto color = [](std::uint64_t bits) {
    return (bits >> 24 & 1) != 0 ? kDefaultColor
                                 : static_cast<std::uint32_t>(bits & 0xFFFFFF);
  };
  CellStyle style;
  style.foreground = color(key);
  style.background = color(key >> 25);
  style.flags = static_cast<std::uint8_t>(key >> 50);
  return style;
}

// The distinct lines met, each a line's bytes with the style at its start,
// and what it decoded to. A line is found by a hash of both and confirmed
// against the bytes kept for it: its row's own text where that is the
// line's bytes (most rows of most animations), else a copy.
class LineTable {
 public:
  static constexpr std::uint32_t kNone = 0xFFFFFFFF;

  struct Line {
    std::uint64_t hash = 0;
    std::uint64_t start_style = 0;  // StyleKey
    std::uint64_t end_style = 0;
    std::uint32_t row = 0;
    // The row's columns, kept here so that a frame's width needs no look
    // into the table of rows.
    int columns = 0;
    // Into the copies of lines, or kNone when the row's text is the line.
    std::uint32_t key = kNone;
    // Into the notes, for a line whose decoding met something to tell.
    std::uint32_t notes = kNone;
  };
  struct Notes {
    bool cut = false;
    DecodeCounts counts;
  };

  LineTable() { slots_.assign(1024, Slot{}); }

  static std::uint64_t Hash(std::string_view bytes, std::uint64_t style) {
    const std::uint64_t hash = std::hash<std::string_view>()(bytes);
    return hash ^ (style * 0x9E3779B97F4A7C15u);
  }

  // Room for `lines` lines without growing the table of lines.
  void Reserve(std::size_t lines) { lines_.reserve(lines); }

  const Line& operator[](std::uint32_t index) const { return lines_[index]; }
  std::size_t size() const { return lines_.size(); }
  const Notes& notes(std::uint32_t index) const { return notes_[index]; }

  // The bytes of `line`, whose row stands in `rows`.
  std::string_view KeyOf(const Line& line, const RowTable& rows) const {
    if (line.key == kNone) return rows.text(line.row);
    const KeyBytes& key = keys_[line.key];
    return std::string_view(key_bytes_.view().data() + key.offset, key.size);
  }

  // The index of the line of `bytes` with `style` at its start, whose rows
  // stand in `rows`, or kNone; `slot` receives where Insert puts it then.
  std::uint32_t Find(std::uint64_t hash, std::uint64_t style,
                     std::string_view bytes, const RowTable& rows,
                     std::size_t& slot) const {
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t tag = Tag(hash);
    for (slot = static_cast<std::size_t>(hash) & mask;
         slots_[slot].line != kNone; slot = (slot + 1) & mask) {
      if (slots_[slot].tag != tag) continue;
      const Line& line = lines_[slots_[slot].line];
      if (line.hash == hash && line.start_style == style &&
          KeyOf(line, rows) == bytes) {
        return slots_[slot].line;
      }
    }
    return kNone;
  }

  // Gives back the slots of the look-up, once no line is looked up or
  // added any more: the lines stay, in order.
  void ReleaseSlots() { slots_ = {}; }

  // Adds `line` of `bytes` at `slot`, as Find gave it: the bytes are kept
  // unless `row_text_is_key` (its row's text is them); with `notes`, what
  // its decoding met.
  std::uint32_t Insert(Line line, std::size_t slot, std::string_view bytes,
                       bool row_text_is_key, const Notes* notes = nullptr) {
    if (!row_text_is_key) {
      line.key = static_cast<std::uint32_t>(keys_.size());
      keys_.push_back(
          {key_bytes_.size(), static_cast<std::uint32_t>(bytes.size())});
      key_bytes_.Append(bytes.data(), bytes.size());
    }
    if (notes != nullptr) {
      line.notes = static_cast<std::uint32_t>(notes_.size());
      notes_.push_back(*notes);
    }
    const auto index = static_cast<std::uint32_t>(lines_.size());
    lines_.push_back(line);
    slots_[slot] = {index, Tag(line.hash)};
    // Half full at most, so that a probe ends soon.
    if (2 * lines_.size() > slots_.size()) Rehash();
    return index;
  }

 private:
  struct KeyBytes {
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
  };

  // A slot holds its line's index and the high bits of its hash, so that
  // most lines that are not the one sought are passed over without a look
  // at them.
  struct Slot {
    std::uint32_t line = kNone;
    std::uint32_t tag = 0;
  };
  static std::uint32_t Tag(std::uint64_t hash) {
    return static_cast<std::uint32_t>(hash >> 32);
  }

  void Rehash() {
    slots_.assign(2 * slots_.size(), Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t k = 0; k < lines_.size(); ++k) {
      std::size_t slot = static_cast<std::size_t>(lines_[k].hash) & mask;
      while (slots_[slot].line != kNone) slot = (slot + 1) & mask;
      slots_[slot] = {k, Tag(lines_[k].hash)};
    }
  }

  std::vector<Line> lines_;
  std::vector<Slot> slots_;
  std::vector<KeyBytes> keys_;
  internal::ByteStream key_bytes_;
  std::vector<Notes> notes_;
};

// One stretch of frames as read: tables of rows and of lines of its own,
// its frames' rows one after another (unpadded), how many rows and ticks
// each frame has, and what decoding met.
struct ReelPart {
  // Room for the rows of `lines` lines, frames of `group` lines each (as
  // many distinct lines at most), so that no table grows by copying: a
  // copy costs its time, and the storage it leaves stays in the thread's
  // heap. What is reserved and never written takes no memory, but the
  // room for distinct lines stops at kMostLinesReserved, so that a very
  // large file of few distinct lines asks for no address space it would
  // never use.
  static constexpr std::size_t kMostLinesReserved = std::size_t{1} << 22;
  void Reserve(std::int64_t line_count, int group) {
    const auto count =
        static_cast<std::size_t>(std::max<std::int64_t>(line_count, 0));
    const std::size_t distinct = std::min(count, kMostLinesReserved);
    // The characters' stream starts in mapped pages, which grow without
    // a copy and take memory only where they are written.
    rows.Reserve(distinct, internal::ByteStream::kMappedFrom);
    lines.Reserve(distinct);
    // A row of a frame for each line at most.
    frame_rows.reserve(count);
    const std::size_t frames =
        count / static_cast<std::size_t>(std::max(group, 1));
    frame_sizes.reserve(frames);
    durations.reserve(frames);
  }

  RowTable rows;
  LineTable lines;
  std::vector<std::uint32_t> frame_rows;
  std::vector<std::uint32_t> frame_sizes;
  std::vector<int> durations;
  std::uint32_t tallest = 0;
  // The widest row of its whole frames: the lines of a last, incomplete
  // group are decoded but make no frame.
  int width = 0;
  ReaderFindings findings;
};

// The framer's consumer on the character road: decodes each row of a
// frame into the part's table of rows, a line met again with the same
// style at its start decoded once.
class ReelBuilder {
 public:
  ReelBuilder(TextEncoding encoding, const Palette& palette, ReelPart& part)
      : encoding_(encoding), palette_(palette), part_(part) {}

  void BeginFrame() {
    style_ = kDefaultStyle;
    rows_in_frame_ = 0;
    frame_width_ = 0;
    frame_too_tall_ = false;
  }

  void Row(std::string_view line, std::int64_t line_number) {
    if (rows_in_frame_ == kMaxPlayerLinesPerFrame) {
      if (!frame_too_tall_) ++part_.findings.tall_frames;
      frame_too_tall_ = true;
      return;
    }
    // Most rows of an animation are the line they were in the frame
    // before, which needs no look-up.
    std::uint32_t& known = known_[static_cast<std::size_t>(rows_in_frame_)];
    ++rows_in_frame_;
    const LineTable& lines = part_.lines;
    if (known == LineTable::kNone || lines[known].start_style != style_ ||
        lines.KeyOf(lines[known], part_.rows) != line) {
      known = Find(line);
    }
    const LineTable::Line& entry = lines[known];
    style_ = entry.end_style;
    if (entry.notes != LineTable::kNone) {
      const LineTable::Notes& notes = lines.notes(entry.notes);
      ReaderFindings& findings = part_.findings;
      if (notes.cut && findings.cut_lines++ == 0) {
        findings.first_cut_line = line_number;
      }
      findings.invalid_sequences += notes.counts.invalid_sequences;
      findings.dropped_escapes += notes.counts.dropped_escapes;
      findings.long_clusters += notes.counts.long_clusters;
      findings.dropped_code_points += notes.counts.dropped_code_points;
    }
    part_.frame_rows.push_back(entry.row);
    frame_width_ = std::max(frame_width_, entry.columns);
  }

  void EndFrame(int ticks) {
    part_.frame_sizes.push_back(static_cast<std::uint32_t>(rows_in_frame_));
    part_.durations.push_back(ticks);
    part_.tallest =
        std::max(part_.tallest, static_cast<std::uint32_t>(rows_in_frame_));
    part_.width = std::max(part_.width, frame_width_);
    frame_too_tall_ = false;
  }

 private:
  static inline const std::uint64_t kDefaultStyle = StyleKey(CellStyle{});

  // The line of `line` with the present style, decoded if it is new.
  std::uint32_t Find(std::string_view line) {
    const std::uint64_t hash = LineTable::Hash(line, style_);
    std::size_t slot = 0;
    const std::uint32_t found =
        part_.lines.Find(hash, style_, line, part_.rows, slot);
    if (found != LineTable::kNone) return found;
    LineTable::Line entry;
    entry.hash = hash;
    entry.start_style = style_;
    CellStyle style = StyleOfKey(style_);
    LineTable::Notes notes;
    notes.cut =
        DecodeLine(line, encoding_, style, row_, notes.counts, palette_);
    entry.end_style = StyleKey(style);
    entry.row = row_.shapes.empty() ? 0 : part_.rows.Add(row_);
    entry.columns = row_.columns;
    const bool noted = notes.cut || notes.counts.invalid_sequences > 0 ||
                       notes.counts.dropped_escapes > 0 ||
                       notes.counts.long_clusters > 0;
    return part_.lines.Insert(entry, slot, line, row_.text == line,
                              noted ? &notes : nullptr);
  }

  const TextEncoding encoding_;
  const Palette& palette_;
  ReelPart& part_;
  // The line each row of a frame held last.
  std::array<std::uint32_t, kMaxPlayerLinesPerFrame> known_ = [] {
    std::array<std::uint32_t, kMaxPlayerLinesPerFrame> none;
    none.fill(LineTable::kNone);
    return none;
  }();
  TextRow row_;
  std::uint64_t style_ = kDefaultStyle;
  int rows_in_frame_ = 0;
  int frame_width_ = 0;
  bool frame_too_tall_ = false;
};

// Hands `framer` the lines of `source` from its reading position: `lines`
// of them, or all to the end of the data when `lines` is negative, which
// then ends the framing. The file's first line loses its byte order mark
// when `strip_mark`.
template <typename Consumer>
void FrameLines(LineSource& source, Framer& framer, Consumer& consumer,
                std::int64_t lines, bool strip_mark) {
  WholeLine spill;
  for (std::int64_t handed = 0;
       (lines < 0 || handed < lines) && !source.AtEnd(); ++handed) {
    std::string_view line = source.NextWholeLine(spill);
    if (strip_mark && framer.line_count() == 0) {
      line = WithoutByteOrderMark(line);
    }
    framer.Line(line, consumer);
  }
  if (lines < 0) framer.End(source.ended_at_end_byte(), consumer);
}

// What decoding met in `part`, added to `findings`.
void AddFindings(const ReaderFindings& part, ReaderFindings& findings) {
  if (part.cut_lines > 0 && findings.cut_lines == 0) {
    findings.first_cut_line = part.first_cut_line;
  }
  findings.cut_lines += part.cut_lines;
  findings.invalid_sequences += part.invalid_sequences;
  findings.dropped_escapes += part.dropped_escapes;
  findings.tall_frames += part.tall_frames;
  findings.long_clusters += part.long_clusters;
  findings.dropped_code_points += part.dropped_code_points;
}

// For each row of each part, the part and row that show it: the first
// part that decoded its line. Lines are shared out among `shards` tables
// by their hashes' high bits, each part's lines sorted into the shards on
// a thread of their own, then each shard's lines looked up in the parts'
// order on a thread of its own, so that a line's first part finds it
// first and every line is looked up once.
struct Home {
  std::uint32_t part;
  std::uint32_t row;
};
std::vector<std::vector<Home>> FindHomes(const std::vector<ReelPart>& parts,
                                         internal::Workers* workers) {
  std::vector<std::vector<Home>> homes(parts.size());
  const std::size_t shards = workers != nullptr ? workers->size() : 1;
  const auto shard_of = [shards](std::uint64_t hash) {
    return static_cast<std::size_t>(((hash >> 32) * shards) >> 32);
  };
  // Each part's lines that have a row, by shard: the lines of shard s of
  // part k are by_shard[k][starts[k][s]] to by_shard[k][starts[k][s + 1]].
  std::vector<std::vector<std::uint32_t>> by_shard(parts.size());
  std::vector<std::vector<std::uint32_t>> starts(parts.size());
  auto sort_part = [&](std::size_t k) {
    const ReelPart& part = parts[k];
    std::vector<Home>& home = homes[k];
    home.resize(part.rows.size());
    for (std::uint32_t r = 0; r < home.size(); ++r) {
      home[r] = {static_cast<std::uint32_t>(k), r};
    }
    std::vector<std::uint32_t>& start = starts[k];
    start.assign(shards + 1, 0);
    for (std::uint32_t n = 0; n < part.lines.size(); ++n) {
      if (part.lines[n].row != 0) ++start[shard_of(part.lines[n].hash) + 1];
    }
    for (std::size_t s = 0; s < shards; ++s) start[s + 1] += start[s];
    std::vector<std::uint32_t> filled(start.begin(), start.end() - 1);
    by_shard[k].resize(start[shards]);
    for (std::uint32_t n = 0; n < part.lines.size(); ++n) {
      if (part.lines[n].row != 0) {
        by_shard[k][filled[shard_of(part.lines[n].hash)]++] = n;
      }
    }
  };
  auto join_shard = [&](std::size_t s) {
    std::size_t lines = 0;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      lines += starts[k][s + 1] - starts[k][s];
    }
    // The first line of each distinct line met, as its part and index.
    struct Seen {
      std::uint32_t part;
      std::uint32_t line;
    };
    std::vector<Seen> seen;
    seen.reserve(lines);
    std::vector<std::uint32_t> slots(std::bit_ceil(2 * lines + 2),
                                     LineTable::kNone);
    const std::size_t mask = slots.size() - 1;
    for (std::size_t k = 0; k < parts.size(); ++k) {
      const ReelPart& part = parts[k];
      for (std::uint32_t j = starts[k][s]; j < starts[k][s + 1]; ++j) {
        const LineTable::Line& line = part.lines[by_shard[k][j]];
        const std::string_view bytes = part.lines.KeyOf(line, part.rows);
        for (std::size_t slot = static_cast<std::size_t>(line.hash) & mask;;
             slot = (slot + 1) & mask) {
          if (slots[slot] == LineTable::kNone) {
            slots[slot] = static_cast<std::uint32_t>(seen.size());
            seen.push_back({static_cast<std::uint32_t>(k), by_shard[k][j]});
            break;
          }
          const Seen first = seen[slots[slot]];
          const ReelPart& other = parts[first.part];
          const LineTable::Line& known = other.lines[first.line];
          if (known.hash == line.hash &&
              known.start_style == line.start_style &&
              other.lines.KeyOf(known, other.rows) == bytes) {
            homes[k][line.row] = {first.part, known.row};
            break;
          }
        }
      }
    }
  };
  if (workers != nullptr && parts.size() > 1) {
    workers->Run(parts.size(), sort_part);
    workers->Run(shards, join_shard);
  } else {
    for (std::size_t k = 0; k < parts.size(); ++k) sort_part(k);
    for (std::size_t s = 0; s < shards; ++s) join_shard(s);
  }
  return homes;
}

// The parts joined into `reel`, in order, every frame `height` rows high
// (the tallest frame's when 0) but held at its own. A line that an earlier
// part decoded too is shown as that part's row, so that the frames name
// the rows a single pass would: every line with its style is one row.
// (The later part's copy of the row stays in the table, unnamed.) The
// parts' tables of rows are moved into the reel's, not copied.
void JoinParts(std::vector<ReelPart>& parts, int height,
               internal::Workers* workers, TextReel& reel,
               ReaderFindings& findings) {
  std::size_t frames = 0;
  std::size_t own_rows = 0;
  std::uint32_t tallest = 0;
  for (const ReelPart& part : parts) {
    frames += part.durations.size();
    own_rows += part.frame_rows.size();
    tallest = std::max(tallest, part.tallest);
  }
  reel.height = height > 0 ? height : std::max(static_cast<int>(tallest), 1);
  reel.frame_rows.Clear(reel.height);
  reel.frame_rows.Reserve(frames, own_rows);
  reel.durations.reserve(frames);

  const std::vector<std::vector<Home>> homes =
      parts.size() > 1 ? FindHomes(parts, workers)
                       : std::vector<std::vector<Home>>();
  // The homes found, the parts' lines are no longer needed: their memory
  // goes back before the reel's frames take theirs.
  for (ReelPart& part : parts) part.lines = LineTable();

  // Every part's rows after the first's, and where each part's begin.
  std::vector<std::uint32_t> offsets(parts.size(), 0);
  reel.rows = std::move(parts.front().rows);
  for (std::size_t k = 1; k < parts.size(); ++k) {
    offsets[k] = reel.rows.Append(std::move(parts[k].rows));
  }
  // Room for every part's frames made first, so that each part's rows
  // are shown as their homes on a thread of their own.
  std::vector<std::span<std::uint32_t>> places(parts.size());
  for (std::size_t k = 0; k < parts.size(); ++k) {
    ReelPart& part = parts[k];
    places[k] = reel.frame_rows.AddFrames(part.frame_sizes);
    reel.durations.insert(reel.durations.end(), part.durations.begin(),
                          part.durations.end());
    reel.width = std::max(reel.width, part.width);
    AddFindings(part.findings, findings);
  }
  auto place_part = [&](std::size_t k) {
    const std::vector<std::uint32_t>& own = parts[k].frame_rows;
    const std::span<std::uint32_t> to = places[k];
    if (homes.empty()) {
      std::copy(own.begin(), own.end(), to.begin());
    } else {
      const std::vector<Home>& home = homes[k];
      for (std::size_t r = 0; r < own.size(); ++r) {
        const std::uint32_t row = own[r];
        to[r] = row == 0 ? 0 : offsets[home[row].part] + home[row].row;
      }
    }
  };
  if (workers != nullptr && parts.size() > 1) {
    workers->Run(parts.size(), place_part);
  } else {
    for (std::size_t k = 0; k < parts.size(); ++k) place_part(k);
  }
  parts.clear();
}

}  // namespace

Status ReadTextReel(ByteSource& bytes, std::string_view path,
                    const Framing& framing, EncodingChoice encoding,
                    TextReel& reel, TextReelFacts& facts,
                    internal::Workers* workers, const WorkSplit& split,
                    const Palette& palette) {
  reel = TextReel{};
  facts = TextReelFacts{};
  ReaderFindings& findings = facts.findings;
  findings.cut_in_columns = true;
  LineSource source(bytes);
  if (Status status = source.Open(path); !status.ok()) return status;

  // Ranges of frames on threads need the frames to be a fixed number of
  // lines, and the survey's marks to begin them.
  const bool threads = workers != nullptr && workers->size() > 1 &&
                       !framing.separated && bytes.KnownSize() > 0;
  LineMarks marks;
  std::int64_t line_count = 0;
  reel.encoding = encoding == EncodingChoice::kWindows1252
                      ? TextEncoding::kWindows1252
                      : TextEncoding::kUtf8;
  if (encoding == EncodingChoice::kAuto || threads) {
    // The survey: the lines counted and marked, and how well the data
    // reads as UTF-8, which every line's decoding depends on.
    EncodingSurvey utf8;
    const RestOfLines rest =
        TallyRestOfLines(source, 0, marks, threads ? workers : nullptr,
                         encoding == EncodingChoice::kAuto ? &utf8 : nullptr,
                         split.least_bytes_a_part);
    if (!source.status().ok()) return source.status();
    if (rest.error_number != 0) {
      return Status::Failure("cannot read frame file", path, rest.error_number);
    }
    line_count = rest.lines.count;
    if (Status status = source.Rewind(); !status.ok()) return status;
    if (encoding == EncodingChoice::kAuto) {
      reel.encoding = ChooseAndTellEncoding(utf8.Totals(rest.parts), source,
                                            marks, findings);
      if (!source.status().ok()) return source.status();
      if (Status status = source.Rewind(); !status.ok()) return status;
    }
  }
  const bool strip_mark = reel.encoding == TextEncoding::kUtf8;
  const int group = framing.lines_per_frame;
  const int height = framing.separated ? 0
                                       : std::min(framing.fixed_rows(),
                                                  kMaxPlayerLinesPerFrame);

  // The frames converted, from the range's first to the file's last whole
  // one, split into ranges of at least split.least_lines_a_range lines.
  const std::int64_t whole_frames =
      std::max<std::int64_t>(line_count - framing.skip_lines, 0) / group;
  const std::int64_t first = framing.first_frame;
  const std::int64_t last = std::min(framing.last_frame, whole_frames);
  const std::int64_t frames = std::max<std::int64_t>(last - first + 1, 0);
  const std::int64_t by_lines =
      frames * group / std::max<std::int64_t>(split.least_lines_a_range, 1);
  const std::size_t ranges =
      threads ? static_cast<std::size_t>(std::clamp<std::int64_t>(
                    std::min(by_lines, frames), 1,
                    static_cast<std::int64_t>(workers->size())))
              : 1;

  std::vector<ReelPart> parts(ranges);
  std::int64_t leftover_lines = 0;
  bool ended_inside_a_frame = false;
  if (ranges == 1) {
    Framer framer(framing);
    ReelBuilder builder(reel.encoding, palette, parts[0]);
    FrameLines(source, framer, builder, -1, strip_mark);
    if (!source.status().ok()) return source.status();
    facts.line_count = framer.line_count();
    facts.ticks = framer.ticks();
    findings.bad_count_lines = framer.findings().bad_count_lines;
    leftover_lines = framer.findings().leftover_lines;
    ended_inside_a_frame = framer.findings().ended_inside_a_frame;
  } else {
    // Range k decodes frames first + frames * k / ranges on, each through
    // a source of its own; the last reads to the end of the data, so that
    // the lines after the last whole frame are counted as they are alone.
    std::vector<std::unique_ptr<ByteSource>> others;
    for (std::size_t k = 1; k < ranges; ++k) {
      others.push_back(bytes.Another());
      if (others.back() == nullptr) {
        return Status::Failure("cannot read frame file", path, EIO);
      }
    }
    struct RangeResult {
      Status status;
      Framer framer;
    };
    std::vector<std::unique_ptr<RangeResult>> results;
    for (std::size_t k = 0; k < ranges; ++k) {
      results.push_back(std::make_unique<RangeResult>(
          RangeResult{Status(), Framer(framing)}));
    }
    const auto frame_at = [&](std::size_t k) {
      return first + frames * static_cast<std::int64_t>(k) /
                         static_cast<std::int64_t>(ranges);
    };
    workers->Run(ranges, [&](std::size_t k) {
      RangeResult& result = *results[k];
      std::unique_ptr<LineSource> own;
      if (k > 0) {
        own = std::make_unique<LineSource>(*others[k - 1]);
        result.status = own->Open(path);
        if (!result.status.ok()) return;
      }
      LineSource& range_source = k > 0 ? *own : source;
      const std::int64_t begin = frame_at(k);
      const std::int64_t lines_before =
          framing.skip_lines + (begin - 1) * group;
      range_source.SkipToLine(lines_before, marks);
      result.framer.ResumeAt(lines_before, begin);
      ReelBuilder builder(reel.encoding, palette, parts[k]);
      const bool last_range = k + 1 == ranges;
      parts[k].Reserve((last_range ? line_count - lines_before
                                   : (frame_at(k + 1) - begin) * group),
                       group);
      FrameLines(range_source, result.framer, builder,
                 last_range ? -1 : (frame_at(k + 1) - begin) * group,
                 strip_mark);
      result.status = range_source.status();
      // Joining the parts looks lines up in tables of its own.
      parts[k].lines.ReleaseSlots();
    });
    for (const std::unique_ptr<RangeResult>& result : results) {
      if (!result->status.ok()) return result->status;
      facts.ticks += result->framer.ticks();
      findings.bad_count_lines += result->framer.findings().bad_count_lines;
    }
    const Framer& last_framer = results.back()->framer;
    leftover_lines = last_framer.findings().leftover_lines;
    ended_inside_a_frame = last_framer.findings().ended_inside_a_frame;
  }
  // After the last reading, which no Rewind follows: a file that shrank or
  // was rewritten in place since it was opened fails, as on the classic
  // page.
  if (Status status = bytes.CheckUnchanged(); !status.ok()) return status;
  JoinParts(parts, height, ranges > 1 ? workers : nullptr, reel, findings);
  findings.lines_per_whole_frame = framing.separated ? 0 : group;
  findings.leftover_lines = leftover_lines;
  findings.ended_inside_a_frame = ended_inside_a_frame;
  if (line_count > 0) facts.line_count = line_count;
  return Status();
}

}  // namespace textreel::text
