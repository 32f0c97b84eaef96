#include "converter/text/text_frames.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>

#include "converter/internal/byte_stream.h"
#include "converter/internal/stop_bytes.h"

namespace textreel::text {

namespace {

// The whole file, read into one buffer that grows without copying (past
// a megabyte, in mapped pages, large ones where the system gives them) and
// is never filled with zeros first.
class FileBytes {
 public:
  Status Read(ByteSource& bytes, std::string_view path) {
    if (Status status = bytes.Open(path); !status.ok()) return status;
    // Room for what the source says it holds, and a byte more, so that a
    // file that has not grown is read without growing the storage.
    if (const std::uint64_t known = bytes.KnownSize(); known > 0) {
      data_.Reserve(static_cast<std::size_t>(known) + 1);
    }
    for (;;) {
      if (data_.size() == data_.capacity()) {
        data_.Reserve(std::max<std::size_t>(2 * data_.size(), 1 << 16));
      }
      const std::size_t room = data_.capacity() - data_.size();
      const ReadResult read = bytes.Read(data_.Room(room), room);
      if (read.error_number != 0) {
        bytes.Close();
        return Status::Failure("cannot read frame file", path,
                               read.error_number);
      }
      if (read.size == 0) break;
      data_.Advance(read.size);
    }
    bytes.Close();
    return Status();
  }

  std::string_view view() const { return data_.view(); }

 private:
  internal::ByteStream data_;
};

// A line met again with the same style at its start decodes to the same
// row, so each such pair is decoded once.
struct LineKey {
  std::string_view bytes;
  CellStyle style;

  friend bool operator==(const LineKey&, const LineKey&) = default;
};

struct LineKeyHash {
  std::size_t operator()(const LineKey& key) const {
    std::size_t hash = std::hash<std::string_view>()(key.bytes);
    const std::uint64_t style =
        (std::uint64_t{key.style.foreground} << 32 | key.style.background) ^
        (std::uint64_t{key.style.flags} << 56);
    return hash ^ (std::hash<std::uint64_t>()(style) + 0x9e3779b97f4a7c15u +
                   (hash << 6) + (hash >> 2));
  }
};

// What a line decoded to, and what decoding it met, counted again every
// time the line is met.
struct DecodedLine {
  std::uint32_t row = 0;
  CellStyle end_style;
  bool cut = false;
  DecodeCounts counts;
};

// Makes the reel frame by frame as the framing hands out lines.
class ReelBuilder {
 public:
  ReelBuilder(TextReel& reel, ReaderFindings& findings)
      : reel_(reel), findings_(findings) {
    reel_.rows.Clear();
  }

  void BeginFrame() {
    style_ = CellStyle{};
    rows_in_frame_ = 0;
  }

  void AddRow(std::string_view line, std::int64_t line_number) {
    if (rows_in_frame_ == kMaxPlayerLinesPerFrame) {
      if (!frame_too_tall_) ++findings_.tall_frames;
      frame_too_tall_ = true;
      return;
    }
    // Most rows of an animation are the line they were in the frame
    // before, which needs no look-up: the bytes are compared where they
    // stand.
    KnownRow& known = known_rows_[static_cast<std::size_t>(rows_in_frame_)];
    ++rows_in_frame_;
    if (known.decoded == nullptr || known.style != style_ ||
        known.bytes.size() != line.size() ||
        !std::equal(line.begin(), line.end(), known.bytes.begin())) {
      const auto [place, inserted] =
          decoded_.try_emplace(LineKey{line, style_}, DecodedLine{});
      known = {line, style_, &place->second};
      if (inserted) Decode(line, place->second);
    }
    const DecodedLine& decoded = *known.decoded;
    style_ = decoded.end_style;
    if (decoded.cut && findings_.cut_lines++ == 0) {
      findings_.first_cut_line = line_number;
    }
    findings_.invalid_sequences += decoded.counts.invalid_sequences;
    findings_.dropped_escapes += decoded.counts.dropped_escapes;
    frame_rows_.push_back(decoded.row);
  }

  void EndFrame(int ticks) {
    frame_sizes_.push_back(rows_in_frame_);
    reel_.durations.push_back(ticks);
    tallest_ = std::max(tallest_, rows_in_frame_);
    frame_too_tall_ = false;
  }

  // Pads every frame to `height` rows, or to the tallest frame's when
  // `height` is 0.
  void Finish(int height) {
    reel_.height = height > 0 ? height : std::max(tallest_, 1);
    reel_.frame_rows.assign(
        static_cast<std::size_t>(reel_.height) * frame_sizes_.size(), 0);
    std::size_t from = 0;
    for (std::size_t f = 0; f < frame_sizes_.size(); ++f) {
      const std::size_t size = static_cast<std::size_t>(frame_sizes_[f]);
      std::copy_n(frame_rows_.begin() + static_cast<std::ptrdiff_t>(from), size,
                  reel_.frame_rows.begin() +
                      static_cast<std::ptrdiff_t>(
                          f * static_cast<std::size_t>(reel_.height)));
      from += size;
    }
    // The width of the rows that frames show: the lines of a last,
    // incomplete group were decoded but make no frame.
    for (const std::uint32_t row : reel_.frame_rows) {
      reel_.width = std::max(reel_.width, reel_.rows[row].columns);
    }
    frame_rows_.clear();
    frame_rows_.shrink_to_fit();
  }

 private:
  // The line a row held last, with the style at its start, and what it
  // decoded to. The map's entries stay where they are as it grows.
  struct KnownRow {
    std::string_view bytes;
    CellStyle style;
    const DecodedLine* decoded = nullptr;
  };

  void Decode(std::string_view line, DecodedLine& decoded) {
    decoded.end_style = style_;
    decoded.cut = DecodeLine(line, reel_.encoding, decoded.end_style, row_,
                             decoded.counts);
    if (row_.shapes.empty()) {
      decoded.row = 0;
    } else {
      decoded.row = reel_.rows.Add(row_);
    }
  }

  TextReel& reel_;
  ReaderFindings& findings_;
  std::vector<KnownRow> known_rows_ =
      std::vector<KnownRow>(kMaxPlayerLinesPerFrame);
  std::unordered_map<LineKey, DecodedLine, LineKeyHash> decoded_;
  TextRow row_;
  CellStyle style_;
  int rows_in_frame_ = 0;
  int tallest_ = 0;
  bool frame_too_tall_ = false;
  // The rows of every frame so far, one after another, and how many each
  // frame has.
  std::vector<std::uint32_t> frame_rows_;
  std::vector<int> frame_sizes_;
};

}  // namespace

Status ReadTextReel(ByteSource& bytes, std::string_view path,
                    const Framing& framing, EncodingChoice encoding,
                    TextReel& reel, TextReelFacts& facts) {
  reel = TextReel{};
  facts = TextReelFacts{};
  FileBytes data;
  if (Status status = data.Read(bytes, path); !status.ok()) return status;

  // The data ends at the first 0x1A.
  std::string_view text = data.view();
  const std::size_t end_byte = text.find('\x1A');
  const bool ended_at_end_byte = end_byte != text.npos;
  if (ended_at_end_byte) text = text.substr(0, end_byte);

  switch (encoding) {
    case EncodingChoice::kAuto:
      reel.encoding =
          IsValidUtf8(text) ? TextEncoding::kUtf8 : TextEncoding::kWindows1252;
      break;
    case EncodingChoice::kUtf8:
      reel.encoding = TextEncoding::kUtf8;
      break;
    case EncodingChoice::kWindows1252:
      reel.encoding = TextEncoding::kWindows1252;
      break;
  }
  // A byte order mark says how the file is written; it is no character of
  // the first line.
  if (reel.encoding == TextEncoding::kUtf8 &&
      text.starts_with("\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }

  ReaderFindings& findings = facts.findings;
  findings.cut_in_columns = true;
  ReelBuilder builder(reel, findings);
  const bool fixed = !framing.separated;
  const int group = framing.lines_per_frame;
  findings.lines_per_whole_frame = fixed ? group : 0;
  const std::string_view separator = framing.separator.view();

  // The frame being read: its number (from 1), its lines so far (count
  // line included), its ticks.
  std::int64_t frame = 1;
  int lines_in_frame = 0;
  int ticks = 1;
  const auto in_range = [&] {
    return frame >= framing.first_frame && frame <= framing.last_frame;
  };
  const auto end_frame = [&] {
    if (in_range()) {
      if (lines_in_frame == 0) builder.BeginFrame();
      builder.EndFrame(ticks);
      facts.ticks += ticks;
    }
    ++frame;
    lines_in_frame = 0;
    ticks = 1;
  };

  std::size_t position = 0;
  while (position < text.size()) {
    // No 0x1A is left in `text`: the stop is a line end.
    const std::size_t stop =
        position + internal::FindStopByte(text.data() + position,
                                          text.data() + text.size());
    const std::string_view line = text.substr(position, stop - position);
    position = stop;
    if (position < text.size()) {
      position += text[position] == '\r' && position + 1 < text.size() &&
                          text[position + 1] == '\n'
                      ? 2
                      : 1;
    }
    const std::int64_t line_number = ++facts.line_count;
    if (line_number <= framing.skip_lines) continue;
    if (framing.separated && line == separator) {
      end_frame();
      continue;
    }
    const bool count = framing.count_line && lines_in_frame == 0;
    if (lines_in_frame++ == 0 && in_range()) builder.BeginFrame();
    if (count) {
      ticks = CountLineTicks(line,
                             in_range() ? &findings.bad_count_lines : nullptr);
    } else if (in_range()) {
      builder.AddRow(line, line_number);
    }
    if (fixed && lines_in_frame == group) end_frame();
  }
  if (framing.separated) {
    // A last frame not followed by a separator is still a frame.
    if (lines_in_frame > 0) end_frame();
  } else {
    findings.leftover_lines = lines_in_frame;
    findings.ended_inside_a_frame = lines_in_frame > 0 && ended_at_end_byte;
    // The rows of a last, incomplete group are no frame.
  }
  builder.Finish(fixed ? std::min(group - (framing.count_line ? 1 : 0),
                                  kMaxPlayerLinesPerFrame)
                       : 0);
  return Status();
}

}  // namespace textreel::text
