// The input's bytes read into choices, as choices.h lays them out.

#include "fuzz/choices.h"

#include <algorithm>
#include <array>

namespace textreel::fuzz {
namespace {

// What bytes 0 and 1 choose for any output.
Choices ReadChoices(std::uint8_t lines_byte, std::uint8_t flags) {
  constexpr std::array<std::size_t, 8> kSmallReads = {1, 2, 3, 4, 5, 7, 8, 16};
  constexpr std::array<std::size_t, 8> kOddReads = {31,  255,  256,  257,
                                                    511, 1000, 4095, 65537};
  Choices choices;
  choices.settings.lines_per_frame = 1 + lines_byte % 50;
  choices.mode = (flags & 1) ? EncodingMode::kKeyFrame : EncodingMode::kDelta;
  choices.limits = (flags & 2) ? StreamLimits::kLifted : StreamLimits::kCapped;
  choices.road = static_cast<Road>((flags >> 2) & 3);
  const std::size_t pick = (flags >> 4) & 7;
  if (choices.road == Road::kSmallReads) choices.chunk = kSmallReads[pick];
  if (choices.road == Road::kOddReads) choices.chunk = kOddReads[pick];
  choices.page_replaces_frame_file = (pick & 1) != 0;
  choices.changes_between_passes = (flags & 0x80) != 0;
  if (choices.changes_between_passes && choices.chunk == 0) {
    choices.chunk = std::size_t(-1);
  }
  return choices;
}

// The player page's or the SVG's choices of the first three bytes, and
// those that follow from the frame file.
PlayerChoices ReadPlayerChoices(const std::uint8_t* data,
                                std::string_view frame_file) {
  PlayerChoices player;
  Choices& choices = player.choices;
  choices = ReadChoices(data[0], data[1]);
  choices.changes_between_passes = false;
  ConversionSettings& settings = choices.settings;
  settings.format = data[0] >= 150 ? OutputFormat::kSvg : OutputFormat::kPlayer;
  constexpr std::array<EncodingChoice, 4> kEncodings = {
      EncodingChoice::kAuto, EncodingChoice::kUtf8,
      EncodingChoice::kWindows1252, EncodingChoice::kAuto};
  settings.encoding = kEncodings[data[1] & 3];
  ReadFraming(data[2], settings);

  // The title is the frame file's first bytes. The page shows it as a row
  // of text: printable ASCII without a trailing blank as it is, anything
  // else as valid UTF-8 without a control character (checked on its own).
  // An empty one is left unset: the page is then named after the frame
  // file, without its extension.
  if (!frame_file.empty()) settings.title = frame_file.substr(0, 16);
  const std::string title = settings.title.value_or("frames");
  const bool plain =
      std::all_of(title.begin(), title.end(),
                  [](char byte) { return byte >= 0x20 && byte < 0x7F; }) &&
      !title.ends_with(' ');
  player.expected_title = plain ? title : std::string();
  const std::size_t length = frame_file.size();
  constexpr std::array<LoopSetting::Kind, 3> kLoops = {
      LoopSetting::Kind::kForever, LoopSetting::Kind::kOnce,
      LoopSetting::Kind::kTimes};
  settings.loop = {kLoops[length % 3],
                   static_cast<std::int64_t>(1 + length / 3 % 4)};
  settings.poster_frame = static_cast<std::int64_t>(1 + length / 12 % 6);
  // The frames are read on as many as four threads, in ranges of a few
  // lines and after a survey in parts of a few dozen bytes, so that small
  // files split too.
  settings.jobs = 1 + static_cast<int>(length / 5 % 4);
  choices.split.least_lines_a_range =
      1 + static_cast<std::int64_t>(length / 20 % 9);
  choices.split.least_bytes_a_part = 32 + length / 2 % 256;
  // One SVG in seven is a still, of a frame that may lie past the last.
  if (settings.format == OutputFormat::kSvg && length % 7 == 6) {
    settings.still_frame = static_cast<std::int64_t>(1 + length / 7 % 5);
  }
  struct Delay {
    std::string_view text;
    int tick;
  };
  constexpr std::array<Delay, 5> kDelays = {
      {{"300", 300}, {"1", 1}, {"10000", 10000}, {"$64", 100}, {"  67", 67}}};
  const Delay& delay = kDelays[length / 72 % kDelays.size()];
  settings.delay_text.Assign(delay.text);
  player.expected_tick = delay.tick;
  return player;
}

}  // namespace

void ReadFraming(std::uint8_t framing, ConversionSettings& settings) {
  settings.count_line = (framing & 1) != 0 && settings.lines_per_frame > 1;
  if (framing & 2) {
    settings.separated = true;
    settings.separator.Assign("%");
    settings.count_line = (framing & 1) != 0;
  }
  settings.skip_lines = (framing >> 2) & 3;
  settings.first_frame = 1 + ((framing >> 4) & 3);
  constexpr std::array<std::int64_t, 4> kLast = {-1, 0, 2, 5};
  const std::int64_t last = kLast[(framing >> 6) & 3];
  settings.last_frame =
      last < 0 ? ConversionSettings::kLastFrame : settings.first_frame + last;
}

FramingRules FramingOf(const ConversionSettings& settings) {
  FramingRules rules;
  rules.lines_per_frame = settings.lines_per_frame;
  rules.separated = settings.separated;
  rules.separator = std::string(settings.separator.view());
  rules.count_line = settings.count_line;
  rules.skip_lines = settings.skip_lines;
  rules.first_frame = settings.first_frame;
  rules.last_frame = settings.last_frame;
  return rules;
}

std::optional<ClassicInput> ReadClassicInput(const std::uint8_t* data,
                                             std::size_t size) {
  if (size < 2) return std::nullopt;
  Choices choices = ReadChoices(data[0], data[1]);
  std::size_t header = 2;
  if (data[0] >= 200) {
    if (size < header + 1) return std::nullopt;
    ReadFraming(data[header++], choices.settings);
  }
  const std::size_t cut_at = header;
  if (choices.changes_between_passes) ++header;
  if (size < header) return std::nullopt;
  std::string_view frame_file(reinterpret_cast<const char*>(data) + header,
                              size - header);
  // The threads, from the file's size, so that inputs that differ in
  // length try other ones: ranges of as few as one frame, so that small
  // files are split too. A file that changes between the passes stays on
  // one: a real file that shrinks is refused by its source whatever the
  // threads, and bytes in memory cannot shrink.
  choices.settings.jobs = choices.changes_between_passes
                              ? 1
                              : 1 + static_cast<int>(frame_file.size() % 4);
  choices.split.least_frames_a_range =
      1 + static_cast<std::int64_t>(frame_file.size() / 4 % 3);
  choices.split.least_lines_a_range =
      1 + static_cast<std::int64_t>(frame_file.size() / 12 % 7);
  choices.split.least_bytes_a_part = 64 + frame_file.size() / 3 % 512;
  std::string_view later_file = frame_file;
  if (choices.changes_between_passes) {
    const std::uint8_t cut_byte = data[cut_at];
    const std::size_t cut = frame_file.size() * cut_byte / 256;
    const std::string_view part =
        (cut_byte & 1) ? frame_file.substr(cut) : frame_file.substr(0, cut);
    // Bit 1: the file grows after the survey instead of shrinking.
    if (cut_byte & 2) {
      later_file = frame_file;
      frame_file = part;
    } else {
      later_file = part;
    }
  }
  return ClassicInput{choices, frame_file, later_file};
}

std::optional<CellInput> ReadCellInput(const std::uint8_t* data,
                                       std::size_t size) {
  if (size < 3) return std::nullopt;
  const std::string_view frame_file(reinterpret_cast<const char*>(data) + 3,
                                    size - 3);
  return CellInput{ReadPlayerChoices(data, frame_file), frame_file};
}

}  // namespace textreel::fuzz
