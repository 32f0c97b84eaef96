#include "converter/json/reel_json.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "converter/internal/json_text.h"
#include "converter/internal/number_text.h"
#include "converter/text/style_table.h"
#include "converter/text/utf8.h"

namespace textreel::json {

namespace {

using internal::AppendJsonString;
using internal::AppendNumber;
using text::CellStyle;
using text::RowView;
using text::StyleTable;
using text::TextReel;

// The text is handed on whenever this much of it is spelled.
constexpr std::size_t kPieceBytes = std::size_t{1} << 20;

// A reel row no frame has used yet.
constexpr std::uint32_t kUnseen = 0xFFFFFFFF;

// The attributes by their names, in the order a style lists them.
struct AttributeName {
  std::uint8_t flag;
  std::string_view name;
};
constexpr AttributeName kAttributeNames[] = {
    {text::kBold, "bold"},       {text::kFaint, "faint"},
    {text::kItalic, "italic"},   {text::kUnderline, "underline"},
    {text::kInverse, "inverse"}, {text::kStrike, "strike"},
};

constexpr std::string_view CursorShapeName(text::CursorShape shape) {
  switch (shape) {
    case text::CursorShape::kBlock:
      break;
    case text::CursorShape::kUnderline:
      return "underline";
    case text::CursorShape::kBar:
      return "bar";
  }
  return "block";
}

void AppendColor(std::string& out, std::uint32_t color) {
  if (color == text::kDefaultColor) {
    out += "\"default\"";
    return;
  }
  constexpr std::string_view kHex = "0123456789abcdef";
  out += "\"#";
  for (int shift = 20; shift >= 0; shift -= 4) out += kHex[color >> shift & 15];
  out += '"';
}

void AppendStyle(std::string& out, const CellStyle& style) {
  out += "{\"foreground\":";
  AppendColor(out, style.foreground);
  out += ",\"background\":";
  AppendColor(out, style.background);
  out += ",\"attributes\":[";
  bool first = true;
  for (const AttributeName& attribute : kAttributeNames) {
    if ((style.flags & attribute.flag) == 0) continue;
    if (!first) out += ',';
    first = false;
    out += '"';
    out += attribute.name;
    out += '"';
  }
  out += "]}";
}

void AppendBoolean(std::string& out, bool value) {
  out += value ? "true" : "false";
}

void AppendCursor(std::string& out, const text::FrameCursor& cursor) {
  out += "{\"row\":";
  AppendNumber(out, cursor.row);
  out += ",\"column\":";
  AppendNumber(out, cursor.column);
  out += ",\"visible\":";
  AppendBoolean(out, cursor.visible);
  out += ",\"shape\":\"";
  out += CursorShapeName(cursor.shape);
  out += "\",\"blinking\":";
  AppendBoolean(out, cursor.blinking);
  out += '}';
}

// Two rows of the same cells: the same text, shapes and runs (two runs next
// to each other differ in style, so runs of the same cells are the same).
bool SameCells(RowView a, RowView b) {
  return a.text == b.text &&
         std::equal(a.shapes.begin(), a.shapes.end(), b.shapes.begin(),
                    b.shapes.end()) &&
         std::equal(a.runs.begin(), a.runs.end(), b.runs.begin(), b.runs.end());
}

// A hash of what SameCells compares.
std::uint64_t HashRow(RowView row) {
  std::uint64_t h = std::hash<std::string_view>{}(row.text);
  const auto add = [&h](std::uint64_t word) {
    h = (h ^ word) * 0x9E3779B97F4A7C15u;
    h ^= h >> 29;
  };
  for (const text::CellShape& shape : row.shapes) {
    add(std::uint64_t{shape.code_points} << 8 | shape.columns);
  }
  for (const text::StyleRun& run : row.runs) {
    add(std::uint64_t{run.style.foreground} << 32 | run.style.background);
    add(std::uint64_t{run.style.flags} << 32 | run.cells);
  }
  return h;
}

// Spells the reel's JSON, handing it to `put` in pieces.
template <typename Put>
class ReelSpeller {
 public:
  ReelSpeller(const TextReel& reel, const text::PlayOptions& options, Put& put)
      : reel_(reel), options_(options), put_(put) {
    out_.reserve(kPieceBytes + 4096);
  }

  void Spell() {
    NumberRows();
    out_ += "{\"version\":1,\"title\":";
    AppendJsonString(out_, options_.title);
    out_ += ",\"width\":";
    AppendNumber(out_, reel_.width);
    out_ += ",\"height\":";
    AppendNumber(out_, Height());
    out_ += ",\"duration\":";
    std::int64_t total = 0;
    for (const int ticks : reel_.durations) total += Milliseconds(ticks);
    AppendNumber(out_, total);
    out_ += ",\n\"styles\":[";
    for (std::size_t i = 0; i < styles_.size(); ++i) {
      out_ += i == 0 ? "\n" : ",\n";
      AppendStyle(out_, styles_[i]);
    }
    out_ += "],\n\"rows\":[";
    for (std::size_t number = 0; number < row_of_number_.size(); ++number) {
      out_ += number == 0 ? "\n" : ",\n";
      AppendRow(reel_.rows[row_of_number_[number]]);
      PutWhenFull();
    }
    out_ += "],\n\"frames\":[";
    SpellFrames();
    out_ += "],\n\"chapters\":[";
    SpellChapters();
    out_ += "]}\n";
    put_(std::string_view(out_));
    out_.clear();
  }

 private:
  std::int64_t Milliseconds(int ticks) const {
    return std::int64_t{ticks} * options_.tick;
  }
  std::size_t Height() const { return reel_.frame_rows.height(); }
  // The reel row at `index`, or the empty row 0 for one the table does not
  // hold.
  std::uint32_t ReelRow(std::uint32_t index) const {
    return index < reel_.rows.size() ? index : 0;
  }

  // Numbers the distinct rows the frames use in the order they first use
  // them, and the styles of those rows in the order the rows are written.
  // Two reel rows of the same cells (lines that decode alike) get one
  // number.
  void NumberRows() {
    number_of_row_.assign(reel_.rows.size(), kUnseen);
    for (const std::uint32_t index : reel_.frame_rows) {
      const std::uint32_t row = ReelRow(index);
      if (number_of_row_[row] != kUnseen) continue;
      const RowView view = reel_.rows[row];
      const std::uint64_t hash = HashRow(view);
      const auto [first, added] = first_of_hash_.try_emplace(
          hash, static_cast<std::uint32_t>(row_of_number_.size()));
      std::uint32_t number = first->second;
      if (!added) {
        while (number != kUnseen &&
               !SameCells(reel_.rows[row_of_number_[number]], view)) {
          number = next_of_hash_[number];
        }
        if (number != kUnseen) {
          number_of_row_[row] = number;
          continue;
        }
        number = static_cast<std::uint32_t>(row_of_number_.size());
        // The new number goes second in its hash's chain.
        next_of_hash_.push_back(next_of_hash_[first->second]);
        next_of_hash_[first->second] = number;
      } else {
        next_of_hash_.push_back(kUnseen);
      }
      number_of_row_[row] = number;
      row_of_number_.push_back(row);
      for (const text::StyleRun& run : view.runs) styles_.IndexOf(run.style);
    }
    first_of_hash_ = {};
    next_of_hash_ = {};
  }

  // A row as its cells, each [text, columns, style], then blank cells of
  // the default style to the reel's width.
  void AppendRow(RowView row) {
    out_ += '[';
    std::size_t text_at = 0;
    std::size_t cell = 0;
    std::size_t run = 0;
    std::uint32_t left_in_run = row.runs.empty() ? 0 : row.runs[0].cells;
    std::uint32_t style =
        row.runs.empty() ? 0 : styles_.Find(row.runs[0].style);
    for (const text::CellShape& shape : row.shapes) {
      while (left_in_run == 0 && run + 1 < row.runs.size()) {
        left_in_run = row.runs[++run].cells;
        style = styles_.Find(row.runs[run].style);
      }
      if (left_in_run > 0) --left_in_run;
      const std::size_t bytes =
          text::CodePointBytes(row.text.substr(text_at), shape.code_points);
      if (cell++ > 0) out_ += ',';
      out_ += '[';
      AppendJsonString(out_, row.text.substr(text_at, bytes));
      out_ += ',';
      AppendNumber(out_, shape.columns);
      out_ += ',';
      AppendNumber(out_, style);
      out_ += ']';
      text_at += bytes;
    }
    for (int column = row.columns; column < reel_.width; ++column) {
      out_ += cell++ > 0 ? ",[\" \",1,0]" : "[\" \",1,0]";
    }
    out_ += ']';
  }

  void SpellFrames() {
    const std::size_t frames = reel_.durations.size();
    const bool with_cursor = reel_.cursors.size() == frames;
    const std::size_t height = Height();
    std::int64_t start = 0;
    for (std::size_t f = 0; f < frames; ++f) {
      out_ += f == 0 ? "\n{\"start\":" : ",\n{\"start\":";
      AppendNumber(out_, start);
      out_ += ",\"duration\":";
      const std::int64_t duration = Milliseconds(reel_.durations[f]);
      AppendNumber(out_, duration);
      start += duration;
      out_ += ",\"rows\":[";
      for (std::size_t r = 0; r < height; ++r) {
        if (r > 0) out_ += ',';
        AppendNumber(out_,
                     number_of_row_[ReelRow(reel_.frame_rows[f * height + r])]);
      }
      out_ += ']';
      if (with_cursor) {
        out_ += ",\"cursor\":";
        AppendCursor(out_, reel_.cursors[f]);
      }
      out_ += '}';
      PutWhenFull();
    }
  }

  // The chapters whose frames the reel holds, each with its frame's start.
  void SpellChapters() {
    std::size_t frame = 0;
    std::int64_t start = 0;
    bool first = true;
    for (const text::Chapter& chapter : reel_.chapters) {
      if (chapter.frame < 0 || chapter.frame >= reel_.frame_count()) continue;
      const auto at = static_cast<std::size_t>(chapter.frame);
      // Chapters come in the order of their frames; one out of order is
      // timed from the start again.
      if (at < frame) {
        frame = 0;
        start = 0;
      }
      for (; frame < at; ++frame) start += Milliseconds(reel_.durations[frame]);
      out_ += first ? "\n{\"frame\":" : ",\n{\"frame\":";
      first = false;
      AppendNumber(out_, chapter.frame);
      out_ += ",\"start\":";
      AppendNumber(out_, start);
      out_ += ",\"label\":";
      AppendJsonString(out_, chapter.label);
      out_ += '}';
    }
  }

  void PutWhenFull() {
    if (out_.size() < kPieceBytes) return;
    put_(std::string_view(out_));
    out_.clear();
  }

  const TextReel& reel_;
  const text::PlayOptions& options_;
  Put& put_;
  StyleTable styles_;
  // Each reel row's number in the text, or kUnseen.
  std::vector<std::uint32_t> number_of_row_;
  // The reel row of each number.
  std::vector<std::uint32_t> row_of_number_;
  // While the rows are numbered: the first number of each row hash, and
  // for each number the next of the same hash, or kUnseen.
  std::unordered_map<std::uint64_t, std::uint32_t> first_of_hash_;
  std::vector<std::uint32_t> next_of_hash_;
  std::string out_;
};

template <typename Put>
void SpellReel(const TextReel& reel, const text::PlayOptions& options,
               Put& put) {
  ReelSpeller<Put> speller(reel, options, put);
  speller.Spell();
}

}  // namespace

std::string ReelJsonText(const TextReel& reel,
                         const text::PlayOptions& options) {
  std::string text;
  auto put = [&text](std::string_view piece) { text += piece; };
  SpellReel(reel, options, put);
  return text;
}

Status WriteReelJson(ByteSink& sink, std::string_view path,
                     const TextReel& reel, const text::PlayOptions& options,
                     text::WrittenFacts* facts, internal::Workers*) {
  std::uint64_t size = 0;
  const Status status = WriteWholePage(sink, path, [&](auto& put) {
    auto counted = [&](std::string_view piece) {
      size += piece.size();
      put(piece);
    };
    SpellReel(reel, options, counted);
  });
  if (facts != nullptr) {
    facts->size = size;
    facts->frames = reel.frame_count();
  }
  return status;
}

}  // namespace textreel::json
