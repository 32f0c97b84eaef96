#include "converter/text/line_decoder.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "converter/text/cells.h"
#include "converter/text/sgr.h"
#include "converter/text/utf8.h"

namespace textreel::text {

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kTab = 0x09;
constexpr unsigned char kDelete = 0x7F;
constexpr int kTabStop = 8;
constexpr std::string_view kTabBlanks = "        ";
static_assert(kTabBlanks.size() == kTabStop);

bool IsPrintableAscii(unsigned char byte) {
  return byte >= 0x20 && byte < kDelete;
}

// Reads one line into cells: decodes characters, groups them into
// clusters, gives each cluster its width and style, and stops writing
// cells at the width.
//
// A cluster stays open until the code point after it breaks it, or until
// a byte that is always a cell of its own (a control, a tab, an invalid
// sequence) or the line end; only then is it written. Escape sequences do
// not end it: a combining mark after an SGR still joins its base.
class Decoder {
 public:
  Decoder(CellStyle& style, DecodeCounts& counts, CellScreen& screen, int row,
          int width, const Palette& palette)
      : style_(style),
        counts_(counts),
        screen_(screen),
        row_(row),
        width_(width),
        palette_(palette) {}

  bool Decode(std::string_view line, TextEncoding encoding) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t size = line.size();
    std::size_t i = 0;
    while (i < size) {
      const unsigned char byte = bytes[i];
      if (IsPrintableAscii(byte)) {
        i = AsciiRun(line, i);
      } else if (byte == kEscape) {
        i = ReadEscapeSequence(line, i, style_, counts_, palette_);
        // A frame file read as text shows concealed text as it is, as it
        // always has; only a terminal blanks it.
        style_.flags &= static_cast<std::uint8_t>(~kConceal);
      } else if (byte == kTab) {
        Tab();
        ++i;
      } else if (byte < 0x80) {
        LoneCell(ControlPicture(byte));
        ++i;
      } else if (encoding == TextEncoding::kWindows1252) {
        LoneCell(Windows1252Character(byte));
        ++i;
      } else {
        const Utf8Step step = ReadUtf8(bytes + i, size - i);
        if (!step.valid) {
          ++counts_.invalid_sequences;
          LoneCell(kReplacementCharacter);
        } else if (ShowsAsReplacement(step.code_point)) {
          LoneCell(kReplacementCharacter);
        } else {
          Add(step.code_point, line.substr(i, step.length));
        }
        i += step.length;
      }
    }
    EndCluster();
    return cut_;
  }

 private:
  // Takes the run of printable ASCII that starts at `start` and returns
  // where it ends. Between two ASCII characters a cluster always ends, so
  // inside the run every byte is a cell of one column, written in one
  // call. Only its ends need the full reading: the first byte may join an
  // open cluster (after a prepended mark), and the last stays open when a
  // code point that may join it (a combining mark, perhaps after an
  // escape) can follow.
  std::size_t AsciiRun(std::string_view line, std::size_t start) {
    const std::size_t end = start + PrintableAsciiLength(line.substr(start));
    const auto after =
        end < line.size() ? static_cast<unsigned char>(line[end]) : 0;
    const bool last_stays_open =
        end < line.size() && (after == kEscape || after >= 0x80);
    std::size_t first = start;
    if (in_cluster_) {
      Add(static_cast<unsigned char>(line[first]), line.substr(first, 1));
      ++first;
    }
    const std::size_t last = last_stays_open ? end - 1 : end;
    if (first < last) {
      EndCluster();
      const std::size_t cells = last - first;
      if (full_) {
        cut_ = true;
      } else {
        const std::size_t room = static_cast<std::size_t>(width_ - columns_);
        const std::size_t kept = std::min(cells, room);
        screen_.PutAsciiCells(row_, columns_, line.substr(first, kept), style_);
        columns_ += static_cast<int>(kept);
        if (kept < cells) {
          cut_ = true;
          full_ = true;
        }
      }
    }
    if (last_stays_open && last >= first) {
      Add(static_cast<unsigned char>(line[last]), line.substr(last, 1));
    }
    return end;
  }

  // Adds a code point, whose UTF-8 is `bytes`, to the open cluster, or
  // starts a new one where a grapheme break falls before it.
  void Add(char32_t code_point, std::string_view bytes) {
    if (full_) {
      cut_ = true;
      return;
    }
    if (!in_cluster_ || GraphemeBreak(previous_, code_point, break_state_)) {
      EndCluster();
      if (full_) {
        cut_ = true;
        return;
      }
      StartCluster();
    }
    Extend(code_point, bytes);
  }

  // Adds a code point that is a cell of its own, whatever follows it.
  void LoneCell(char32_t code_point) {
    EndCluster();
    if (full_) {
      cut_ = true;
      return;
    }
    StartCluster();
    char bytes[kMaxUtf8Bytes];
    Extend(code_point, std::string_view(bytes, EncodeUtf8(code_point, bytes)));
    EndCluster();
  }

  void StartCluster() {
    in_cluster_ = true;
    cluster_bytes_ = 0;
    cluster_style_ = style_;
    cluster_code_points_ = 0;
    cluster_width_ = ClusterWidth();
    break_state_ = 0;
  }

  void Extend(char32_t code_point, std::string_view bytes) {
    // Past the cell's limit further code points are dropped, but still
    // count for its width.
    if (cluster_code_points_ >= kMaxCellCodePoints) {
      CountDropped();
    } else {
      // One to four bytes, copied without a call.
      char* out = cluster_text_.data() + cluster_bytes_;
      const std::size_t length = bytes.size();
      out[0] = bytes[0];
      if (length > 1) out[1] = bytes[1];
      if (length > 2) out[2] = bytes[2];
      if (length > 3) out[3] = bytes[3];
      cluster_bytes_ += length;
      ++cluster_code_points_;
    }
    cluster_width_.Add(code_point);
    previous_ = code_point;
  }

  // Counts a code point dropped from the open cluster. The first one
  // counts the cluster too and leaves its count one past the limit, so
  // that the next ones do not.
  void CountDropped() {
    if (cluster_code_points_ == kMaxCellCodePoints) {
      ++counts_.long_clusters;
      ++cluster_code_points_;
    }
    ++counts_.dropped_code_points;
  }

  // Writes the open cluster as a cell, or cuts it and all that follows
  // when it would pass the width.
  void EndCluster() {
    if (!in_cluster_) return;
    in_cluster_ = false;
    const int columns = cluster_width_.columns();
    if (columns_ + columns > width_) {
      cut_ = true;
      full_ = true;
      return;
    }
    screen_.PutCell(row_, columns_,
                    std::string_view(cluster_text_.data(), cluster_bytes_),
                    columns, cluster_style_);
    columns_ += columns;
  }

  // Moves to the next tab stop with blanks of the current style.
  void Tab() {
    EndCluster();
    if (full_) {
      cut_ = true;
      return;
    }
    const int blanks = kTabStop - columns_ % kTabStop;
    const int kept = std::min(blanks, width_ - columns_);
    screen_.PutAsciiCells(row_, columns_,
                          kTabBlanks.substr(0, static_cast<std::size_t>(kept)),
                          style_);
    columns_ += kept;
    if (kept < blanks) {
      cut_ = true;
      full_ = true;
    }
  }

  CellStyle& style_;
  DecodeCounts& counts_;
  CellScreen& screen_;
  const int row_;
  const int width_;
  const Palette& palette_;
  // The column the next cell goes to.
  int columns_ = 0;

  bool in_cluster_ = false;
  std::array<char, kMaxCellCodePoints * kMaxUtf8Bytes> cluster_text_;
  std::size_t cluster_bytes_ = 0;
  CellStyle cluster_style_;
  int cluster_code_points_ = 0;
  ClusterWidth cluster_width_;
  char32_t previous_ = 0;
  std::int32_t break_state_ = 0;
  // A cell was cut; everything after it is cut too.
  bool full_ = false;
  bool cut_ = false;
};

}  // namespace

bool DecodeLineOnto(std::string_view line, TextEncoding encoding,
                    CellStyle& style, DecodeCounts& counts, CellScreen& screen,
                    int row, int width, const Palette& palette) {
  return Decoder(style, counts, screen, row, width, palette)
      .Decode(line, encoding);
}

}  // namespace textreel::text
