#include "converter/text/text_row.h"

#include <utf8proc.h>

#include <array>
#include <cstddef>
#include <cstring>

namespace textreel::text {

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kBell = 0x07;
constexpr unsigned char kTab = 0x09;
constexpr unsigned char kDelete = 0x7F;
constexpr char32_t kReplacementCharacter = 0xFFFD;
constexpr char32_t kControlPictures = 0x2400;
constexpr char32_t kDeletePicture = 0x2421;
constexpr char32_t kVariationSelector16 = 0xFE0F;
constexpr int kTabStop = 8;

constexpr std::uint64_t kEveryByte = 0x0101010101010101;
constexpr std::uint64_t kHighBits = 0x8080808080808080;

// windows-1252 from 0x80 to 0x9F; the bytes the code page leaves undefined
// are U+FFFD. From 0xA0 on the code page is Latin-1.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178,
};

// The 16 colours of the xterm palette.
constexpr std::array<std::uint32_t, 16> kBasicColors = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
    0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
    0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// The levels of the 6x6x6 colour cube.
constexpr std::array<std::uint32_t, 6> kCubeLevels = {0,   95,  135,
                                                      175, 215, 255};

// The RGB value of colour `index` (0 to 255) of the xterm palette.
std::uint32_t PaletteColor(std::uint32_t index) {
  if (index < 16) return kBasicColors[index];
  if (index < 232) {
    const std::uint32_t cube = index - 16;
    return kCubeLevels[cube / 36] << 16 | kCubeLevels[cube / 6 % 6] << 8 |
           kCubeLevels[cube % 6];
  }
  const std::uint32_t grey = 8 + 10 * (index - 232);
  return grey << 16 | grey << 8 | grey;
}

// Whether the 8 bytes of `word` are all printable ASCII (0x20 to 0x7E):
// none has its high bit, none is below 0x20, none is DEL.
bool IsPrintableAsciiWord(std::uint64_t word) {
  const std::uint64_t below_space =
      (word - 0x20 * kEveryByte) & ~word & kHighBits;
  const std::uint64_t delete_bytes = word ^ (kDelete * kEveryByte);
  const std::uint64_t is_delete =
      (delete_bytes - kEveryByte) & ~delete_bytes & kHighBits;
  return ((word & kHighBits) | below_space | is_delete) == 0;
}

bool IsPrintableAscii(std::string_view bytes) {
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  for (; size >= 8; data += 8, size -= 8) {
    std::uint64_t word;
    std::memcpy(&word, data, 8);
    if (!IsPrintableAsciiWord(word)) return false;
  }
  for (; size > 0; ++data, --size) {
    const auto byte = static_cast<unsigned char>(*data);
    if (byte < 0x20 || byte >= kDelete) return false;
  }
  return true;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// One step of UTF-8 reading: a code point and the bytes it took, or, for an
// invalid sequence, the length of its maximal subpart (the longest start of
// a valid sequence found there, at least one byte), which becomes one
// U+FFFD. The next sequence starts at the first byte that did not fit.
struct Utf8Step {
  char32_t code_point = 0;
  std::size_t length = 1;
  bool valid = false;
};

// Reads the sequence at `bytes`, of which `available` (at least 1) remain.
Utf8Step ReadUtf8(const unsigned char* bytes, std::size_t available) {
  const unsigned char lead = bytes[0];
  if (lead < 0x80) return {lead, 1, true};
  std::size_t continuations;
  char32_t code_point;
  // The range the first continuation byte must fall in, which excludes
  // overlong forms, surrogates and values past U+10FFFF.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead < 0xC2) {
    return {};
  } else if (lead < 0xE0) {
    continuations = 1;
    code_point = lead & 0x1F;
  } else if (lead < 0xF0) {
    continuations = 2;
    code_point = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead < 0xF5) {
    continuations = 3;
    code_point = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return {};
  }
  for (std::size_t k = 1; k <= continuations; ++k) {
    if (k >= available || bytes[k] < low || bytes[k] > high) {
      return {0, k, false};
    }
    code_point = code_point << 6 | (bytes[k] & 0x3F);
    low = 0x80;
    high = 0xBF;
  }
  return {code_point, continuations + 1, true};
}

void AppendUtf8(std::string& text, char32_t code_point) {
  if (code_point < 0x80) {
    text.push_back(static_cast<char>(code_point));
  } else if (code_point < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | code_point >> 6),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    text.append(bytes, 2);
  } else if (code_point < 0x10000) {
    const char bytes[] = {static_cast<char>(0xE0 | code_point >> 12),
                          static_cast<char>(0x80 | (code_point >> 6 & 0x3F)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    text.append(bytes, 3);
  } else {
    const char bytes[] = {static_cast<char>(0xF0 | code_point >> 18),
                          static_cast<char>(0x80 | (code_point >> 12 & 0x3F)),
                          static_cast<char>(0x80 | (code_point >> 6 & 0x3F)),
                          static_cast<char>(0x80 | (code_point & 0x3F))};
    text.append(bytes, 4);
  }
}

bool IsRegionalIndicator(char32_t code_point) {
  return code_point >= 0x1F1E6 && code_point <= 0x1F1FF;
}

// Whether a blank of this style is one a writer's padding would give, so
// that leaving it out at the end of a row changes nothing on screen.
bool IsPlainBlankStyle(const CellStyle& style) {
  return style.background == kDefaultColor &&
         (style.flags & (kInverse | kUnderline | kStrike)) == 0;
}

// The parameters of one SGR sequence, in order. A parameter after ':' is a
// sub-parameter of the one before. Parameters past the capacity are
// ignored; an empty parameter is 0 and a large one saturates.
class SgrParameters {
 public:
  struct Parameter {
    std::uint32_t value = 0;
    bool after_colon = false;
  };

  explicit SgrParameters(std::string_view bytes) {
    Parameter current;
    for (const char byte : bytes) {
      if (byte == ';' || byte == ':') {
        Push(current);
        current = Parameter{0, byte == ':'};
      } else if (current.value < kSaturated) {
        current.value =
            current.value * 10 + static_cast<std::uint32_t>(byte - '0');
      }
    }
    Push(current);
  }

  std::size_t size() const { return size_; }
  const Parameter& operator[](std::size_t index) const {
    return parameters_[index];
  }

 private:
  static constexpr std::uint32_t kSaturated = 100000;
  static constexpr std::size_t kCapacity = 64;

  void Push(const Parameter& parameter) {
    if (size_ < kCapacity) parameters_[size_++] = parameter;
  }

  std::array<Parameter, kCapacity> parameters_;
  std::size_t size_ = 0;
};

// A colour that 38, 48 or 58 named, if it was a valid one.
struct ExtendedColor {
  std::uint32_t rgb = 0;
  bool valid = false;
};

ExtendedColor PaletteEntry(std::uint32_t index) {
  if (index > 255) return {};
  return {PaletteColor(index), true};
}

ExtendedColor RgbColor(std::uint32_t red, std::uint32_t green,
                       std::uint32_t blue) {
  if (red > 255 || green > 255 || blue > 255) return {};
  return {red << 16 | green << 8 | blue, true};
}

// Applies the SGR parameters `bytes` (digits, ';' and ':') to `style`.
void ApplySgr(std::string_view bytes, CellStyle& style) {
  const SgrParameters parameters(bytes);
  const std::size_t count = parameters.size();
  std::size_t index = 0;
  while (index < count) {
    const std::uint32_t code = parameters[index].value;
    // The sub-parameters of this one are [index + 1, group_end).
    std::size_t group_end = index + 1;
    while (group_end < count && parameters[group_end].after_colon) {
      ++group_end;
    }
    const std::size_t first_sub = index + 1;
    const std::size_t subs = group_end - first_sub;
    auto sub = [&](std::size_t k) { return parameters[first_sub + k].value; };
    if (code == 38 || code == 48 || code == 58) {
      ExtendedColor color;
      std::size_t next = group_end;
      if (subs > 0) {
        // 38:5:n, 38:2:r:g:b, or 38:2:id:r:g:b with a colour space id
        // (often empty) that is skipped.
        if (sub(0) == 5 && subs >= 2) {
          color = PaletteEntry(sub(1));
        } else if (sub(0) == 2 && subs == 4) {
          color = RgbColor(sub(1), sub(2), sub(3));
        } else if (sub(0) == 2 && subs >= 5) {
          color = RgbColor(sub(2), sub(3), sub(4));
        }
      } else if (next < count) {
        // 38;5;n or 38;2;r;g;b: the colour's numbers are parameters of
        // their own, taken here so they are not read as attributes.
        const std::uint32_t mode = parameters[next].value;
        const std::size_t left = count - next - 1;
        if (mode == 5) {
          if (left >= 1) color = PaletteEntry(parameters[next + 1].value);
          next += left >= 1 ? 2 : 1;
        } else if (mode == 2) {
          if (left >= 3) {
            color =
                RgbColor(parameters[next + 1].value, parameters[next + 2].value,
                         parameters[next + 3].value);
          }
          next += left >= 3 ? 4 : left + 1;
        } else {
          next += 1;
        }
      }
      // 58, the underline colour, is read only to be passed over.
      if (color.valid && code == 38) style.foreground = color.rgb;
      if (color.valid && code == 48) style.background = color.rgb;
      index = next;
      continue;
    }
    index = group_end;
    if (code == 4 && subs > 0) {
      // 4:0 ends the underline; 4:1 to 4:5 are its kinds, shown as one.
      if (sub(0) == 0) {
        style.flags &= static_cast<std::uint8_t>(~kUnderline);
      } else {
        style.flags |= kUnderline;
      }
      continue;
    }
    auto set = [&](std::uint8_t flag) { style.flags |= flag; };
    auto clear = [&](std::uint8_t flag) {
      style.flags &= static_cast<std::uint8_t>(~flag);
    };
    switch (code) {
      case 0:
        style = CellStyle{};
        break;
      case 1:
        set(kBold);
        break;
      case 2:
        set(kFaint);
        break;
      case 3:
        set(kItalic);
        break;
      case 4:
      case 21:
        set(kUnderline);
        break;
      case 7:
        set(kInverse);
        break;
      case 9:
        set(kStrike);
        break;
      case 22:
        clear(kBold | kFaint);
        break;
      case 23:
        clear(kItalic);
        break;
      case 24:
        clear(kUnderline);
        break;
      case 27:
        clear(kInverse);
        break;
      case 29:
        clear(kStrike);
        break;
      case 39:
        style.foreground = kDefaultColor;
        break;
      case 49:
        style.background = kDefaultColor;
        break;
      default:
        if (code >= 30 && code <= 37) {
          style.foreground = PaletteColor(code - 30);
        } else if (code >= 40 && code <= 47) {
          style.background = PaletteColor(code - 40);
        } else if (code >= 90 && code <= 97) {
          style.foreground = PaletteColor(code - 90 + 8);
        } else if (code >= 100 && code <= 107) {
          style.background = PaletteColor(code - 100 + 8);
        }
        // Blink, conceal, fonts, overline and the rest are not shown.
        break;
    }
  }
}

// Reads one line into cells: decodes characters, groups them into
// clusters, gives each cluster its width and style, and stops keeping
// cells at kMaxColumns.
class LineDecoder {
 public:
  LineDecoder(CellStyle& style, TextRow& row, DecodeCounts& counts)
      : style_(style), row_(row), counts_(counts) {}

  bool Decode(std::string_view line, TextEncoding encoding) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t size = line.size();
    std::size_t i = 0;
    while (i < size) {
      const unsigned char byte = bytes[i];
      if (byte == kEscape) {
        i = ReadEscape(line, i);
      } else if (byte == kTab) {
        Tab();
        ++i;
      } else if (byte < 0x20) {
        LoneCell(kControlPictures + byte);
        ++i;
      } else if (byte == kDelete) {
        LoneCell(kDeletePicture);
        ++i;
      } else if (byte < 0x80) {
        Add(byte);
        ++i;
      } else if (encoding == TextEncoding::kWindows1252) {
        LoneCell(byte < 0xA0 ? kWindows1252High[byte - 0x80] : byte);
        ++i;
      } else {
        const Utf8Step step = ReadUtf8(bytes + i, size - i);
        i += step.length;
        if (!step.valid) {
          ++counts_.invalid_sequences;
          LoneCell(kReplacementCharacter);
        } else if (step.code_point < 0xA0 || step.code_point == 0xFFFE ||
                   step.code_point == 0xFFFF) {
          // C1 controls and the two noncharacters have no picture.
          LoneCell(kReplacementCharacter);
        } else {
          Add(step.code_point);
        }
      }
    }
    EndCluster();
    TrimPlainBlanks();
    return cut_;
  }

 private:
  // Adds a code point to the open cluster, or starts a new one where a
  // grapheme break falls before it.
  void Add(char32_t code_point) {
    if (full_) {
      cut_ = true;
      return;
    }
    if (!in_cluster_ || Breaks(code_point)) {
      EndCluster();
      if (full_) {
        cut_ = true;
        return;
      }
      StartCluster();
    }
    Extend(code_point);
  }

  // Adds a code point that is a cell of its own, whatever follows it.
  void LoneCell(char32_t code_point) {
    EndCluster();
    if (full_) {
      cut_ = true;
      return;
    }
    StartCluster();
    Extend(code_point);
    EndCluster();
  }

  bool Breaks(char32_t code_point) {
    // Between two ASCII characters there is always a break (CR LF, the
    // one exception, never reaches a line), so most text needs no lookup.
    if (previous_ < 0x80 && code_point < 0x80) {
      break_state_ = 0;
      return true;
    }
    return utf8proc_grapheme_break_stateful(
        static_cast<utf8proc_int32_t>(previous_),
        static_cast<utf8proc_int32_t>(code_point), &break_state_);
  }

  void StartCluster() {
    in_cluster_ = true;
    cluster_start_ = row_.text.size();
    cluster_style_ = style_;
    cluster_code_points_ = 0;
    cluster_wide_ = false;
    regional_indicators_ = 0;
    break_state_ = 0;
  }

  void Extend(char32_t code_point) {
    if (cluster_code_points_ < kMaxCellCodePoints) {
      AppendUtf8(row_.text, code_point);
      ++cluster_code_points_;
    }
    if (code_point >= 0x80) {
      if (code_point == kVariationSelector16 ||
          utf8proc_charwidth(static_cast<utf8proc_int32_t>(code_point)) == 2) {
        cluster_wide_ = true;
      }
      if (IsRegionalIndicator(code_point) && ++regional_indicators_ == 2) {
        cluster_wide_ = true;
      }
    }
    previous_ = code_point;
  }

  // Makes the open cluster a cell, or cuts it and all that follows when it
  // would pass kMaxColumns.
  void EndCluster() {
    if (!in_cluster_) return;
    in_cluster_ = false;
    const int columns = cluster_wide_ ? 2 : 1;
    if (row_.columns + columns > kMaxColumns) {
      row_.text.resize(cluster_start_);
      cut_ = true;
      full_ = true;
      return;
    }
    PushCell(static_cast<std::uint16_t>(cluster_code_points_),
             static_cast<std::uint8_t>(columns), cluster_style_);
  }

  void Tab() {
    EndCluster();
    if (full_) {
      cut_ = true;
      return;
    }
    const int blanks = kTabStop - row_.columns % kTabStop;
    for (int k = 0; k < blanks; ++k) {
      if (row_.columns >= kMaxColumns) {
        cut_ = true;
        full_ = true;
        return;
      }
      row_.text.push_back(' ');
      PushCell(1, 1, style_);
    }
  }

  void PushCell(std::uint16_t code_points, std::uint8_t columns,
                const CellStyle& style) {
    row_.shapes.push_back({code_points, columns});
    row_.columns += columns;
    if (row_.runs.empty() || !(row_.runs.back().style == style)) {
      row_.runs.push_back({style, 1});
    } else {
      ++row_.runs.back().cells;
    }
  }

  void TrimPlainBlanks() {
    while (!row_.shapes.empty() && row_.shapes.back().code_points == 1 &&
           row_.text.back() == ' ' &&
           IsPlainBlankStyle(row_.runs.back().style)) {
      row_.shapes.pop_back();
      row_.text.pop_back();
      row_.columns -= 1;
      if (--row_.runs.back().cells == 0) row_.runs.pop_back();
    }
  }

  // Reads the escape sequence whose ESC is at `start` and returns where
  // the text after it begins. Escape bytes never make cells and do not end
  // the open cluster: a combining mark after an SGR still joins its base.
  std::size_t ReadEscape(std::string_view line, std::size_t start) {
    const std::size_t size = line.size();
    std::size_t i = start + 1;
    if (i == size) {
      ++counts_.dropped_escapes;
      return size;
    }
    const char kind = line[i];
    if (kind == '[') return ReadControlSequence(line, i + 1);
    if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' ||
        kind == '_') {
      // OSC, and DCS, SOS, PM and APC, which are strings just the same.
      return SkipString(line, i + 1);
    }
    ++counts_.dropped_escapes;
    while (i < size && line[i] >= 0x20 && line[i] <= 0x2F) ++i;
    if (i < size && line[i] >= 0x30 && line[i] <= 0x7E) return i + 1;
    // An ESC that starts no sequence: the byte after it is text again.
    return i;
  }

  // Reads ESC [ parameters intermediates final, from just after the '['.
  // A byte that fits nowhere in the sequence ends it (dropped) and is read
  // as text.
  std::size_t ReadControlSequence(std::string_view line, std::size_t i) {
    const std::size_t size = line.size();
    const std::size_t parameters_start = i;
    bool private_parameters = false;
    while (i < size && line[i] >= 0x30 && line[i] <= 0x3F) {
      if (line[i] >= '<') private_parameters = true;
      ++i;
    }
    const std::size_t parameters_end = i;
    while (i < size && line[i] >= 0x20 && line[i] <= 0x2F) ++i;
    const bool intermediates = i != parameters_end;
    if (i < size && line[i] >= 0x40 && line[i] <= 0x7E) {
      if (line[i] == 'm' && !private_parameters && !intermediates) {
        ApplySgr(
            line.substr(parameters_start, parameters_end - parameters_start),
            style_);
      } else {
        ++counts_.dropped_escapes;
      }
      return i + 1;
    }
    ++counts_.dropped_escapes;
    return i;
  }

  // Skips a string sequence's body up to BEL, ESC \ or the line end. An ESC
  // followed by anything else ends the string and starts a new sequence.
  std::size_t SkipString(std::string_view line, std::size_t i) {
    ++counts_.dropped_escapes;
    const std::size_t size = line.size();
    for (; i < size; ++i) {
      const auto byte = static_cast<unsigned char>(line[i]);
      if (byte == kBell) return i + 1;
      if (byte == kEscape) {
        return i + 1 < size && line[i + 1] == '\\' ? i + 2 : i;
      }
    }
    return size;
  }

  CellStyle& style_;
  TextRow& row_;
  DecodeCounts& counts_;

  bool in_cluster_ = false;
  std::size_t cluster_start_ = 0;
  CellStyle cluster_style_;
  int cluster_code_points_ = 0;
  bool cluster_wide_ = false;
  int regional_indicators_ = 0;
  char32_t previous_ = 0;
  utf8proc_int32_t break_state_ = 0;
  // A cell was cut; everything after it is cut too.
  bool full_ = false;
  bool cut_ = false;
};

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  std::size_t i = 0;
  while (i < size) {
    while (size - i >= 8) {
      std::uint64_t word;
      std::memcpy(&word, data + i, 8);
      if (word & kHighBits) break;
      i += 8;
    }
    if (i == size) break;
    const unsigned char lead = data[i];
    if (lead < 0x80) {
      ++i;
      continue;
    }
    std::size_t continuations;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0xC2) {
      return false;
    } else if (lead < 0xE0) {
      continuations = 1;
    } else if (lead < 0xF0) {
      continuations = 2;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead < 0xF5) {
      continuations = 3;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (size - i <= continuations) return false;
    if (data[i + 1] < low || data[i + 1] > high) return false;
    for (std::size_t k = 2; k <= continuations; ++k) {
      if (!IsContinuation(data[i + k])) return false;
    }
    i += continuations + 1;
  }
  return true;
}

bool DecodeLine(std::string_view line, TextEncoding encoding, CellStyle& style,
                TextRow& row, DecodeCounts& counts) {
  row.Clear();
  if (IsPrintableAscii(line)) {
    // Each byte is a cell of one column, all in the line's one style.
    const bool cut = line.size() > static_cast<std::size_t>(kMaxColumns);
    std::size_t cells =
        cut ? static_cast<std::size_t>(kMaxColumns) : line.size();
    if (IsPlainBlankStyle(style)) {
      while (cells > 0 && line[cells - 1] == ' ') --cells;
    }
    if (cells == 0) return cut;
    row.text.assign(line.data(), cells);
    row.shapes.assign(cells, CellShape{1, 1});
    row.runs.push_back({style, static_cast<std::uint32_t>(cells)});
    row.columns = static_cast<int>(cells);
    return cut;
  }
  return LineDecoder(style, row, counts).Decode(line, encoding);
}

}  // namespace textreel::text
