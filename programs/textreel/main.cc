// textreel: converts one frame file into a page from the command line.
//
//   textreel [--mode delta|keyframe] [--lines N] [--delay MS] [--unlimited]
//            FRAMEFILE PAGE
//
// Exit status: 0 when the page was written, 1 for a rejected setting or a
// file that could not be read or written, 2 for a usage error.

#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <map>
#include <optional>
#include <string>

#include "converter/conversion.h"
#include "converter/file_io.h"
#include "converter/settings.h"

namespace {

using textreel::EncodingMode;

// The number in `text` when it lies in [low, high]; the rule is the one the
// window's fields use, applied to the whole argument.
std::optional<int> SettingInRange(const std::string& text, int low, int high) {
  const std::optional<std::int64_t> value = textreel::ParseFieldNumber(text);
  if (!value.has_value() || *value < low || *value > high) return std::nullopt;
  return static_cast<int>(*value);
}

// The page's path is given on the command line. Frames dropped at the
// stream limits are told before the page is written.
class PageFromTheCommandLine : public textreel::PageChoice {
 public:
  explicit PageFromTheCommandLine(std::string_view path) : path_(path) {}

  std::optional<std::string_view> ChoosePage(
      const textreel::RunResult& run) override {
    if (run.frames_kept < run.frame_count) {
      std::cerr << "kept " << run.frames_kept << " of " << run.frame_count
                << " frames; --unlimited keeps them all\n";
    }
    return path_;
  }

 private:
  std::string_view path_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Converts a text animation (FRAMEFILE) into a self-playing "
      "HTML page (PAGE; - for standard output)."};
  app.name("textreel");

  EncodingMode mode = EncodingMode::kDelta;
  const std::map<std::string, EncodingMode> modes{
      {"delta", EncodingMode::kDelta}, {"keyframe", EncodingMode::kKeyFrame}};
  std::string lines_text{textreel::kDefaultLinesPerFrameText};
  std::string delay_text{textreel::kDefaultDelayText};
  bool unlimited = false;
  std::string frame_file;
  std::string page;

  app.add_option("--mode", mode,
                 "delta: each frame against the one before it; "
                 "keyframe: each frame against the first")
      ->transform(CLI::CheckedTransformer(modes, CLI::ignore_case))
      ->default_str("delta");
  app.add_option("--lines", lines_text, "lines per frame, 1 to 50")
      ->default_str("25");
  app.add_option("--delay", delay_text,
                 "milliseconds between frames, 1 to 10000")
      ->default_str("300");
  app.add_flag("--unlimited", unlimited,
               "lift the stream limits, so the page holds every frame");
  app.add_option("FRAMEFILE", frame_file, "the text animation to read")
      ->required();
  app.add_option("PAGE", page, "the page to write; - for standard output")
      ->required();

  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    std::cout << app.help();
    return 0;
  } catch (const CLI::ParseError& error) {
    std::cerr << "textreel: " << error.what() << "\n\n" << app.help();
    return 2;
  }

  const std::optional<int> lines = SettingInRange(
      lines_text, textreel::kMinLinesPerFrame, textreel::kMaxLinesPerFrame);
  if (!lines) {
    std::cerr << textreel::kLinesPerFrameMessage << '\n';
    return 1;
  }
  const std::optional<int> delay =
      SettingInRange(delay_text, textreel::kMinDelay, textreel::kMaxDelay);
  if (!delay) {
    std::cerr << textreel::kDelayMessage << '\n';
    return 1;
  }

  textreel::ConversionSettings settings;
  settings.lines_per_frame = *lines;
  settings.delay_text.Assign(delay_text);
  settings.mode = mode;
  settings.limits = unlimited ? textreel::StreamLimits::kLifted
                              : textreel::StreamLimits::kCapped;

  static textreel::ConversionStorage storage;
  textreel::FileByteSource source;
  textreel::AtomicFileSink file_sink;
  textreel::DescriptorSink output_sink(STDOUT_FILENO);
  const bool to_output = page == "-";
  textreel::ByteSink& sink =
      to_output ? static_cast<textreel::ByteSink&>(output_sink) : file_sink;
  PageFromTheCommandLine page_choice(
      to_output ? std::string_view("standard output") : std::string_view(page));
  const textreel::ConversionResult result = textreel::ConvertFrameFile(
      storage, {source, sink}, frame_file, settings, page_choice);
  if (!result.status.ok()) {
    std::cerr << "textreel: " << result.status.Message() << '\n';
    return 1;
  }
  return 0;
}
