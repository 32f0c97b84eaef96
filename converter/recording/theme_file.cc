#include "converter/recording/theme_file.h"

#include <cerrno>
#include <charconv>
#include <vector>

#include "converter/recording/json_value.h"

namespace textreel::recording {

namespace {

// The colour of `name` of `object` into `color`, or the reason it is none.
bool ReadColor(const JsonValue& object, std::string_view name,
               std::uint32_t& color, std::string& reason) {
  const JsonValue* value = object.Member(name);
  if (value == nullptr || value->kind != JsonValue::Kind::kString) {
    reason = "it has no \"" + std::string(name) + "\" colour (\"#rrggbb\")";
    return false;
  }
  const std::optional<std::uint32_t> rgb = HexColor(value->text);
  if (!rgb) {
    reason = "its \"" + std::string(name) + "\" is no colour \"#rrggbb\"";
    return false;
  }
  color = *rgb;
  return true;
}

}  // namespace

std::optional<std::uint32_t> HexColor(std::string_view text) {
  if (text.size() != 7 || text[0] != '#') return std::nullopt;
  std::uint32_t rgb = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data() + 1, end, rgb, 16);
  if (error != std::errc() || at != end) return std::nullopt;
  return rgb;
}

bool ReadTheme(std::string_view text, text::Theme& theme, std::string& reason) {
  JsonValue object;
  if (!ReadJson(text, object, reason)) {
    reason = "it is no JSON: " + reason;
    return false;
  }
  if (object.kind != JsonValue::Kind::kObject) {
    reason = "it is no JSON object";
    return false;
  }
  text::Theme taken;
  if (!ReadColor(object, "fg", taken.foreground, reason) ||
      !ReadColor(object, "bg", taken.background, reason)) {
    return false;
  }
  const JsonValue* palette = object.Member("palette");
  if (palette == nullptr || palette->kind != JsonValue::Kind::kString) {
    reason = "it has no \"palette\" (8 or 16 colours \"#rrggbb\" joined by :)";
    return false;
  }
  std::vector<std::uint32_t> colors;
  std::string_view rest = palette->text;
  for (bool more = true; more;) {
    const std::size_t colon = rest.find(':');
    more = colon != rest.npos;
    const std::string_view item = rest.substr(0, colon);
    const std::optional<std::uint32_t> rgb = HexColor(item);
    if (!rgb) {
      reason = "its palette's colour " + std::to_string(colors.size() + 1) +
               " is no colour \"#rrggbb\"";
      return false;
    }
    colors.push_back(*rgb);
    if (more) rest.remove_prefix(colon + 1);
  }
  if (colors.size() != 8 && colors.size() != 16) {
    reason = "its palette has " + std::to_string(colors.size()) +
             " colours; a theme has 8 or 16";
    return false;
  }
  for (std::size_t n = 0; n < taken.palette.size(); ++n) {
    taken.palette[n] = colors[n % colors.size()];
  }
  theme = taken;
  return true;
}

Status ReadThemeFile(ByteSource& bytes, std::string_view path,
                     text::Theme& theme) {
  constexpr std::string_view kAction = "cannot read theme file";
  // The source's own words name a frame file.
  if (Status status = bytes.Open(path); !status.ok()) {
    return Status::Failure(kAction, path, status.error_number());
  }
  std::string text(kMaxThemeBytes + 1, '\0');
  std::size_t size = 0;
  while (size < text.size()) {
    const ReadResult read = bytes.Read(text.data() + size, text.size() - size);
    if (read.error_number != 0) {
      bytes.Close();
      return Status::Failure(kAction, path, read.error_number);
    }
    if (read.size == 0) break;
    size += read.size;
  }
  bytes.Close();
  if (size > kMaxThemeBytes) {
    return Status::Rejected(kAction, path,
                            "it is longer than a theme's 64 KiB");
  }
  text.resize(size);
  std::string reason;
  if (!ReadTheme(text, theme, reason)) {
    return Status::Rejected(kAction, path, reason);
  }
  return Status();
}

}  // namespace textreel::recording
