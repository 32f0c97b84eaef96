#include "converter/text/sgr.h"

#include <array>
#include <cstddef>

namespace textreel::text {

namespace {

constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kBell = 0x07;

// The 16 colours of the xterm palette.
constexpr std::array<std::uint32_t, 16> kBasicColors = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD,
    0x00CDCD, 0xE5E5E5, 0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00,
    0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// The levels of the 6x6x6 colour cube.
constexpr std::array<std::uint32_t, 6> kCubeLevels = {0,   95,  135,
                                                      175, 215, 255};

}  // namespace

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

const Palette& XtermPalette() {
  static const Palette palette = [] {
    Palette table;
    for (std::uint32_t index = 0; index < table.size(); ++index) {
      table[index] = PaletteColor(index);
    }
    return table;
  }();
  return palette;
}

namespace {

// The parameters of one SGR sequence, in order. A parameter after ':' is a
// sub-parameter of the one before. Parameters past the capacity are
// ignored; an empty parameter is 0 and a large one saturates.
class SgrParameters {
 public:
  // No member initialisers: the array below is left unset, as only its
  // first size() entries are read.
  struct Parameter {
    std::uint32_t value;
    bool after_colon;
  };

  explicit SgrParameters(std::string_view bytes) {
    Parameter current{0, false};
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

ExtendedColor PaletteEntry(const Palette& palette, std::uint32_t index) {
  if (index > 255) return {};
  return {palette[index], true};
}

ExtendedColor RgbColor(std::uint32_t red, std::uint32_t green,
                       std::uint32_t blue) {
  if (red > 255 || green > 255 || blue > 255) return {};
  return {red << 16 | green << 8 | blue, true};
}

}  // namespace

void ApplySgr(std::string_view bytes, CellStyle& style) {
  ApplySgr(bytes, style, XtermPalette());
}

void ApplySgr(std::string_view bytes, CellStyle& style,
              const Palette& palette) {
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
          color = PaletteEntry(palette, sub(1));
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
          if (left >= 1) {
            color = PaletteEntry(palette, parameters[next + 1].value);
          }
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
      case 8:
        set(kConceal);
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
      case 28:
        clear(kConceal);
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
          style.foreground = palette[code - 30];
        } else if (code >= 40 && code <= 47) {
          style.background = palette[code - 40];
        } else if (code >= 90 && code <= 97) {
          style.foreground = palette[code - 90 + 8];
        } else if (code >= 100 && code <= 107) {
          style.background = palette[code - 100 + 8];
        }
        // Blink, fonts, overline and the rest are not shown.
        break;
    }
  }
}

namespace {

// Reads ESC [ parameters intermediates final, from just after the '['.
// A byte that fits nowhere in the sequence ends it (dropped) and is read
// as text.
std::size_t ReadControlSequence(std::string_view line, std::size_t i,
                                CellStyle& style, DecodeCounts& counts,
                                const Palette& palette) {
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
      ApplySgr(line.substr(parameters_start, parameters_end - parameters_start),
               style, palette);
    } else {
      ++counts.dropped_escapes;
    }
    return i + 1;
  }
  ++counts.dropped_escapes;
  return i;
}

// Skips a string sequence's body up to BEL, ESC \ or the line end. An ESC
// followed by anything else ends the string and starts a new sequence.
std::size_t SkipString(std::string_view line, std::size_t i,
                       DecodeCounts& counts) {
  ++counts.dropped_escapes;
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

}  // namespace

std::size_t ReadEscapeSequence(std::string_view line, std::size_t start,
                               CellStyle& style, DecodeCounts& counts,
                               const Palette& palette) {
  const std::size_t size = line.size();
  std::size_t i = start + 1;
  if (i == size) {
    ++counts.dropped_escapes;
    return size;
  }
  const char kind = line[i];
  if (kind == '[') {
    return ReadControlSequence(line, i + 1, style, counts, palette);
  }
  if (kind == ']' || kind == 'P' || kind == 'X' || kind == '^' || kind == '_') {
    // OSC, and DCS, SOS, PM and APC, which are strings just the same.
    return SkipString(line, i + 1, counts);
  }
  ++counts.dropped_escapes;
  while (i < size && line[i] >= 0x20 && line[i] <= 0x2F) ++i;
  if (i < size && line[i] >= 0x30 && line[i] <= 0x7E) return i + 1;
  // An ESC that starts no sequence: the byte after it is text again.
  return i;
}

}  // namespace textreel::text
