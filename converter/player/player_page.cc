#include "converter/player/player_page.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <unordered_map>
#include <vector>

#include "converter/internal/markup_text.h"
#include "converter/player/player_assets.h"

namespace textreel::player {

namespace {

using text::CellShape;
using text::CellStyle;
using text::PlayOptions;
using text::RowView;
using text::TextReel;
using text::WrittenFacts;

void AppendNumber(std::string& out, std::int64_t value, int base = 10) {
  std::array<char, 24> digits;
  const std::to_chars_result written =
      std::to_chars(digits.data(), digits.data() + digits.size(), value, base);
  out.append(digits.data(), written.ptr);
}

// `text` as a JSON string. The bytes are UTF-8 as the reader made them and
// go in as they are, but for the quote, the backslash and control bytes.
void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += byte;
    } else if (code < 0x20) {
      constexpr std::string_view kHex = "0123456789abcdef";
      out += "\\u00";
      out += kHex[code >> 4];
      out += kHex[code & 15];
    } else {
      out += byte;
    }
  }
  out += '"';
}

void AppendColor(std::string& out, std::uint32_t color) {
  if (color == text::kDefaultColor) {
    out += "-1";
  } else {
    AppendNumber(out, color);
  }
}

// The page's table of styles: index 0 is the default style.
class StyleTable {
 public:
  StyleTable() { styles_.push_back(CellStyle{}); }

  std::size_t IndexOf(const CellStyle& style) {
    for (std::size_t i = 0; i < styles_.size(); ++i) {
      if (styles_[i] == style) return i;
    }
    styles_.push_back(style);
    return styles_.size() - 1;
  }

  void AppendJson(std::string& out) const {
    out += '[';
    for (std::size_t i = 0; i < styles_.size(); ++i) {
      if (i > 0) out += ',';
      out += '[';
      AppendColor(out, styles_[i].foreground);
      out += ',';
      AppendColor(out, styles_[i].background);
      out += ',';
      AppendNumber(out, styles_[i].flags);
      out += ']';
    }
    out += ']';
  }

 private:
  // Few animations use more than a few dozen styles; a list is quicker to
  // search than a hash is to compute at that size.
  std::vector<CellStyle> styles_;
};

// A row as the page's data spells it (player/README.md): a plain string
// when every cell is one code point, one column and the default style.
std::string SpellRow(RowView row, StyleTable& styles) {
  const bool plain_shapes =
      std::all_of(row.shapes.begin(), row.shapes.end(),
                  [](const CellShape& shape) { return shape == CellShape{}; });
  const bool plain_style = row.runs.empty() || (row.runs.size() == 1 &&
                                                row.runs[0].style.IsDefault());
  std::string spelled;
  if (plain_shapes && plain_style) {
    AppendJsonString(spelled, row.text);
    return spelled;
  }
  spelled += '[';
  AppendJsonString(spelled, row.text);
  spelled += ",\"";
  if (!plain_shapes) {
    for (const CellShape& shape : row.shapes) {
      const char code = static_cast<char>('0' + 2 * (shape.code_points - 1) +
                                          (shape.columns - 1));
      if (code == '\\') spelled += '\\';
      spelled += code;
    }
  }
  spelled += "\",[";
  if (!plain_style) {
    for (std::size_t i = 0; i < row.runs.size(); ++i) {
      if (i > 0) spelled += ',';
      AppendNumber(spelled, static_cast<std::int64_t>(
                                styles.IndexOf(row.runs[i].style)));
      spelled += ',';
      AppendNumber(spelled, row.runs[i].cells);
    }
  }
  spelled += "]]";
  return spelled;
}

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string Base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  const auto byte = [&](std::size_t k) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[k]));
  };
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t group = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
    for (const int shift : {18, 12, 6, 0}) {
      out += kBase64Alphabet[(group >> shift) & 63];
    }
  }
  if (const std::size_t left = bytes.size() - i; left > 0) {
    const std::uint32_t group =
        byte(i) << 16 | (left == 2 ? byte(i + 1) << 8 : 0);
    out += kBase64Alphabet[(group >> 18) & 63];
    out += kBase64Alphabet[(group >> 12) & 63];
    out += left == 2 ? kBase64Alphabet[(group >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

struct CompressorDeleter {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

// `bytes` as one gzip member. Up to a megabyte of data (most animations)
// gets libdeflate's strongest level; beyond, the strongest levels cost
// seconds for a few percent, and a middle level takes a hundredth of the
// time.
std::string Gzip(std::string_view bytes) {
  const int level = bytes.size() <= (1u << 20) ? 12 : 6;
  const std::unique_ptr<libdeflate_compressor, CompressorDeleter> compressor(
      libdeflate_alloc_compressor(level));
  std::string out;
  if (!compressor) return out;
  out.resize(libdeflate_gzip_compress_bound(compressor.get(), bytes.size()));
  const std::size_t size = libdeflate_gzip_compress(
      compressor.get(), bytes.data(), bytes.size(), out.data(), out.size());
  out.resize(size);
  return out;
}

// The page's Content-Security-Policy: nothing may load, and only the
// page's own style and script, by their hashes, may apply and run.
std::string ContentSecurityPolicy() {
  std::string policy = "default-src 'none'; script-src '";
  policy += kScriptHash;
  policy += "'; style-src '";
  policy += kStyleHash;
  policy += "'; base-uri 'none'; form-action 'none'";
  return policy;
}

}  // namespace

std::string HtmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  internal::AppendMarkupEscaped(out, text, internal::Quotes::kEscaped);
  return out;
}

std::string ReelJson(const TextReel& reel, const PlayOptions& options) {
  const std::int64_t frames = std::max<std::int64_t>(reel.frame_count(), 1);
  const std::size_t height = static_cast<std::size_t>(std::max(reel.height, 1));

  // Rows are renumbered in the order the frames first use them, and rows
  // that the page would spell alike become one.
  StyleTable styles;
  std::vector<std::int64_t> page_row(std::max<std::size_t>(reel.rows.size(), 1),
                                     -1);
  std::unordered_map<std::string, std::int64_t> spelled_rows;
  std::string rows_json;
  std::int64_t next_row = 0;
  std::string frames_json;
  std::vector<std::int64_t> shown(height, -1);
  for (std::int64_t f = 0; f < frames; ++f) {
    frames_json += f == 0 ? "\"" : ",\"";
    for (std::size_t r = 0; r < height; ++r) {
      const std::size_t place = static_cast<std::size_t>(f) * height + r;
      const std::uint32_t row =
          place < reel.frame_rows.size() ? reel.frame_rows[place] : 0;
      std::int64_t& number = page_row[row];
      bool fresh = false;
      if (number < 0) {
        std::string spelled = SpellRow(reel.row(row), styles);
        const auto [found, inserted] =
            spelled_rows.try_emplace(std::move(spelled), next_row);
        if (inserted) {
          if (next_row > 0) rows_json += ',';
          rows_json += found->first;
          ++next_row;
          fresh = true;
        }
        number = found->second;
      }
      if (fresh) {
        frames_json += '+';
      } else if (f > 0 && shown[r] == number) {
        frames_json += '.';
      } else {
        AppendNumber(frames_json, number, 36);
        frames_json += ',';
      }
      shown[r] = number;
    }
    frames_json += '"';
  }

  std::string json = "{\"version\":1,\"title\":";
  AppendJsonString(json, options.title);
  json += ",\"width\":";
  AppendNumber(json, reel.width);
  json += ",\"height\":";
  AppendNumber(json, static_cast<std::int64_t>(height));
  json += ",\"tick\":";
  AppendNumber(json, options.tick);
  json += ",\"loop\":";
  switch (options.loop.kind) {
    case LoopSetting::Kind::kForever:
      json += "\"forever\"";
      break;
    case LoopSetting::Kind::kOnce:
      json += "\"once\"";
      break;
    case LoopSetting::Kind::kTimes:
      AppendNumber(json, std::max<std::int64_t>(options.loop.times, 1));
      break;
  }
  json += ",\"poster\":";
  AppendNumber(json,
               std::clamp<std::int64_t>(options.poster_frame, 1, frames) - 1);
  json += ",\"styles\":";
  styles.AppendJson(json);
  json += ",\"rows\":[";
  json += rows_json;
  json += "],\"frames\":[";
  json += frames_json;
  json += "],\"durations\":[";
  for (std::int64_t f = 0; f < frames; ++f) {
    if (f > 0) json += ',';
    AppendNumber(json, f < reel.frame_count()
                           ? reel.durations[static_cast<std::size_t>(f)]
                           : 1);
  }
  json += "]}";
  return json;
}

Status WritePlayerPage(ByteSink& sink, std::string_view path,
                       const TextReel& reel, const PlayOptions& options,
                       WrittenFacts* facts) {
  const std::string json = ReelJson(reel, options);
  const std::string compressed = Gzip(json);
  if (compressed.empty()) {
    return Status::Failure("cannot write page", path, ENOMEM);
  }
  const std::string data = Base64(compressed);
  const std::string title = HtmlEscaped(options.title);
  const std::string policy = ContentSecurityPolicy();
  struct Placeholder {
    std::string_view name;
    std::string_view value;
  };
  const Placeholder placeholders[] = {
      {"{{CSP}}", policy},         {"{{TITLE}}", title},
      {"{{STYLE}}", kPlayerStyle}, {"{{SCRIPT}}", kPlayerScript},
      {"{{DATA}}", data},
  };

  std::uint64_t size = 0;
  const auto write = [&](std::string_view bytes) {
    size += bytes.size();
    return sink.Write(bytes);
  };
  if (Status status = sink.Begin(path); !status.ok()) return status;
  std::string_view rest = kPageTemplate;
  while (!rest.empty()) {
    // The next placeholder of the template, if any.
    std::size_t at = rest.size();
    const Placeholder* next = nullptr;
    for (const Placeholder& placeholder : placeholders) {
      const std::size_t found = rest.find(placeholder.name);
      if (found < at) {
        at = found;
        next = &placeholder;
      }
    }
    Status status = write(rest.substr(0, at));
    if (status.ok() && next != nullptr) status = write(next->value);
    if (!status.ok()) {
      sink.Abort();
      return status;
    }
    rest.remove_prefix(next != nullptr ? at + next->name.size() : at);
  }
  if (Status status = sink.Commit(); !status.ok()) {
    sink.Abort();
    return status;
  }
  if (facts != nullptr) {
    facts->size = size;
    facts->data_size = json.size();
  }
  return Status();
}

}  // namespace textreel::player
