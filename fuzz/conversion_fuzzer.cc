// The fuzz target: one whole conversion per input, and the output's
// invariants checked after it, and the framing guessed for its bytes. This
// file wires the others: choices.h reads the input, conversions.h converts
// it, the framing oracle works out the frames the output should show, and
// one check per output (the classic page, the player page, the SVG, the
// JSON) reads what was written. Each output is then made again, after a
// conversion of another file, and must come out byte for byte the same.
//
// The checks read the outputs with readers of their own (fuzz/oracles/:
// the frame file's lines and frames, UTF-8, JSON, XML, base64, gzip) that
// share no code with the converter, which they include only to drive a
// conversion and for the constants of its page formats. A broken
// invariant prints what broke and aborts, which both libFuzzer and the
// corpus replay runner report.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "converter/byte_io.h"
#include "converter/classic/frame_store.h"
#include "converter/reading/framing_guess.h"
#include "converter/settings.h"
#include "fuzz/check.h"
#include "fuzz/choices.h"
#include "fuzz/classic_page_check.h"
#include "fuzz/conversions.h"
#include "fuzz/oracles/framing.h"
#include "fuzz/player_page_check.h"
#include "fuzz/svg_check.h"

namespace textreel::fuzz {
namespace {

// The player page (and the same reel as JSON) or the SVG of an input whose
// byte 0 is 100 to 199.
void CheckCellConversion(const std::uint8_t* data, std::size_t size) {
  const std::optional<CellInput> input = ReadCellInput(data, size);
  if (!input) return;
  const std::string_view frame_file = input->frame_file;
  const PlayerChoices& player = input->player;
  const Choices& choices = player.choices;
  const Converted first = ConvertInMemory(frame_file, frame_file, choices);
  Check(first.run.status.ok(), "the run failed on a readable frame file");
  const bool svg = choices.settings.format == OutputFormat::kSvg;
  if (svg) {
    CheckSvg(frame_file, player, first);
  } else {
    CheckPlayerPage(frame_file, player, first);
    // The same reel as JSON.
    PlayerChoices as_json = player;
    as_json.choices.settings.format = OutputFormat::kJson;
    const Converted json =
        ConvertInMemory(frame_file, frame_file, as_json.choices);
    Check(json.run.status.ok(), "the run failed on a readable frame file");
    CheckReelJson(frame_file, as_json, json);
  }
  ConvertSomethingElseAsCells(choices.settings.format);
  // The second conversion on one thread: the frames read in ranges on
  // threads must give the page of one pass.
  Choices one_thread = choices;
  one_thread.settings.jobs = 1;
  const Converted again =
      ConvertAlongTheRoad(frame_file, frame_file, one_thread);
  Check(again.run.status.ok(), "the run failed on a readable frame file");
  Check(again.page == first.page,
        svg ? "the same input gave another SVG"
            : "the same input gave another player page");
}

// The classic page of any other input.
void CheckClassicConversion(const std::uint8_t* data, std::size_t size) {
  std::optional<ClassicInput> input = ReadClassicInput(data, size);
  if (!input) return;
  Choices& choices = input->choices;
  const std::string_view frame_file = input->frame_file;
  const std::string_view later_file = input->later_file;

  const ExpectedReel reel =
      FrameTheLines(SplitLines(frame_file), FramingOf(choices.settings));
  // Count lines can ask for up to 10000 ticks a frame, and a keyframe page
  // spells a frame's changes again for every tick: with the limits lifted a
  // small input could ask for a page of gigabytes. Such inputs are
  // converted under the capped limits.
  const std::int64_t cells =
      static_cast<std::int64_t>(reel.width) * reel.height;
  if (reel.total_ticks * std::max<std::int64_t>(cells, 1) > 4'000'000) {
    choices.limits = StreamLimits::kCapped;
  }
  const Converted first = ConvertInMemory(frame_file, later_file, choices);
  if (reel.height > FrameStore::kRows) {
    Check(!first.run.status.ok() && first.page.empty(),
          "frames taller than the page were not refused");
    return;
  }
  Check(first.run.status.ok(), "the run failed on a readable frame file");
  CheckClassicPage(frame_file, choices, reel, first);
  ConvertSomethingElse(choices.mode);
  // Again with the page's path known before the run: with the limits
  // lifted the page is then written as the run goes, and must be the one
  // written after it.
  choices.page_as_it_goes = true;
  const Converted again = ConvertAlongTheRoad(frame_file, later_file, choices);
  Check(again.page == first.page, "the same input gave another page");
}

// The framing guessed for the input's bytes as a frame file: within the
// limits, of the lines the oracle splits, and framing them as its rule
// says. Whether the guess is a good one is the unit tests' business.
void CheckFramingGuess(std::string_view frame_file) {
  MemoryByteSource bytes(frame_file);
  LineSource source(bytes);
  Check(source.Open("frames.txt").ok(), "the guess could not open the bytes");
  const FramingGuess guess = GuessFraming(source, kMaxPlayerLinesPerFrame);
  const std::vector<std::string> lines = SplitLines(frame_file);
  const auto count = static_cast<std::int64_t>(lines.size());
  Check(guess.line_count == count, "the guess counted other lines");
  Check(guess.lines_per_frame >= 1 &&
            guess.lines_per_frame <= kMaxPlayerLinesPerFrame &&
            guess.skip_lines >= 0 && guess.skip_lines <= 1,
        "the guess framed past the limits");
  const std::int64_t framed = count - guess.skip_lines;
  switch (guess.found) {
    case FramingFound::kNoLines:
      Check(count == 0, "the guess found no lines in a file of some");
      break;
    case FramingFound::kHeader:
    case FramingFound::kCountLines:
      Check(guess.found == FramingFound::kCountLines || guess.skip_lines == 1,
            "a header guessed without its line left out");
      Check(framed % guess.lines_per_frame == 0,
            "guessed frames that do not divide the file");
      break;
    case FramingFound::kSeparator:
      Check(guess.separated &&
                std::find(lines.begin(), lines.end(),
                          std::string(guess.separator.view())) != lines.end(),
            "a separator guessed that is no line of the file");
      break;
    case FramingFound::kPeriod:
      Check(guess.lines_per_frame >= 2 && 2 * guess.lines_per_frame <= count,
            "a period guessed that repeats less than twice");
      break;
    case FramingFound::kWholeFile:
      Check(guess.lines_per_frame ==
                std::min<std::int64_t>(count, kMaxPlayerLinesPerFrame),
            "the whole file guessed as another number of lines");
      break;
  }
}

}  // namespace

// One input: its conversions and their checks.
void CheckConversion(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  CheckFramingGuess(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (data[0] >= 100 && data[0] < 200) {
    CheckCellConversion(data, size);
  } else {
    CheckClassicConversion(data, size);
  }
}

}  // namespace textreel::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  textreel::fuzz::CheckConversion(data, size);
  return 0;
}
