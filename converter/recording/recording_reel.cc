#include "converter/recording/recording_reel.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "converter/recording/theme_file.h"
#include "converter/text/cells.h"
#include "converter/text/text_row.h"
#include "converter/text/utf8.h"

namespace textreel::recording {

namespace {

// `bytes` as UTF-8, each invalid sequence U+FFFD: a reel's chapter labels
// are UTF-8, and a recording's strings are taken as they stand.
std::string AsUtf8(std::string_view bytes) {
  if (text::IsValidUtf8(bytes)) return std::string(bytes);
  std::string text;
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t at = 0; at < bytes.size();) {
    const text::Utf8Step step = text::ReadUtf8(data + at, bytes.size() - at);
    text::AppendUtf8(
        text, step.valid ? step.code_point : text::kReplacementCharacter);
    at += step.length;
  }
  return text;
}

// Milliseconds, to the nearest.
std::int64_t Milliseconds(Microseconds time) { return (time + 500) / 1000; }

}  // namespace

RecordingReel::RecordingReel(text::TextReel& reel,
                             const RecordingReelOptions& options)
    : reel_(reel), options_(options), frames_(reel, options.cursors) {}

Status RecordingReel::Begin(const RecordingHeader& header) {
  terminal_ = std::make_unique<terminal::Terminal>(
      options_.columns > 0 ? options_.columns : header.columns,
      options_.rows > 0 ? options_.rows : header.rows);
  title_ = header.title;
  if (options_.palette != nullptr) terminal_->SetOwnPalette(*options_.palette);
  if (header.theme && options_.own_theme) {
    const RecordingTheme& theme = *header.theme;
    for (std::size_t i = 0; i < theme.palette.size() && i < 256; ++i) {
      if (const auto rgb = HexColor(theme.palette[i])) {
        terminal_->SetPaletteColor(static_cast<int>(i), *rgb);
      }
    }
    reel_.colors.foreground =
        HexColor(theme.foreground).value_or(text::kDefaultColor);
    reel_.colors.background =
        HexColor(theme.background).value_or(text::kDefaultColor);
  }
  return Status();
}

terminal::Terminal::Counts RecordingReel::counts() const {
  return terminal_ ? terminal_->counts() : terminal::Terminal::Counts{};
}

void RecordingReel::At(Microseconds time) {
  if (time != instant_) {
    if (events_) TakeInstant(false);
    instant_ = time;
  }
  events_ = true;
  end_ = std::max(end_, time);
}

void RecordingReel::TakeInstant(bool even_if_held) {
  if (!even_if_held && terminal_->synchronized_update()) return;
  if (frames_.Take(*terminal_, 1, true)) starts_.push_back(instant_);
}

Status RecordingReel::Output(Microseconds time, std::string_view bytes) {
  At(time);
  terminal_->Feed(bytes);
  return Status();
}

Status RecordingReel::Resize(Microseconds time, int columns, int rows) {
  At(time);
  terminal_->Resize(columns, rows);
  return Status();
}

Status RecordingReel::Marker(Microseconds time, std::string_view label) {
  At(time);
  markers_.push_back({time, AsUtf8(label)});
  return Status();
}

void RecordingReel::Finish() {
  if (!terminal_) terminal_ = std::make_unique<terminal::Terminal>(80, 24);
  // An update still open at the end shows as it stands.
  if (events_ || frames_.frame_count() == 0) TakeInstant(true);
  const std::size_t count = frames_.frame_count();
  // The first frame shows from the start: the wait for a program's first
  // output is no frame of its own.
  std::int64_t start = 0;
  for (std::size_t f = 0; f < count; ++f) {
    std::int64_t next = 0;
    if (f + 1 < count) {
      // Rounded from the recording's times, not summed, so that the page's
      // length does not drift from the recording's.
      next = std::max(start + 1, Milliseconds(starts_[f + 1]));
    } else {
      next = std::max({start + kLastFrameMilliseconds, Milliseconds(end_)});
    }
    frames_.duration(f) =
        static_cast<int>(std::min<std::int64_t>(next - start, INT32_MAX));
    start = next;
  }
  for (TimedMarker& marker : markers_) {
    // The frame showing at the marker's time: the last one taken at or
    // before it.
    const auto after =
        std::upper_bound(starts_.begin(), starts_.end(), marker.time);
    const std::int64_t frame =
        after == starts_.begin() ? 0 : (after - starts_.begin()) - 1;
    reel_.chapters.push_back({frame, std::move(marker.label)});
  }
  markers_.clear();
  const auto first = static_cast<std::size_t>(std::clamp<std::int64_t>(
      options_.first_frame - 1, 0, static_cast<std::int64_t>(count)));
  const auto last = static_cast<std::size_t>(std::clamp<std::int64_t>(
      options_.last_frame, 0, static_cast<std::int64_t>(count)));
  if (first > 0 || last < count) {
    frames_.KeepFrames(first, last > first ? last - first : 0);
    std::vector<text::Chapter> kept;
    for (text::Chapter& chapter : reel_.chapters) {
      const std::int64_t frame =
          chapter.frame - static_cast<std::int64_t>(first);
      if (frame < 0 ||
          frame >= static_cast<std::int64_t>(frames_.frame_count())) {
        continue;
      }
      kept.push_back({frame, std::move(chapter.label)});
    }
    reel_.chapters = std::move(kept);
  }
  frames_.Finish();
}

}  // namespace textreel::recording
