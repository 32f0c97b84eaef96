// textreel: converts one frame file into a page from the command line.
//
//   textreel [OPTION]... FRAMEFILE PAGE
//
// options.h reads the arguments and messages.h words what is told; this
// file wires the files and the conversion and prints. Every line on
// standard error starts with "textreel: ". Exit status: 0 when the page was
// written, 1 for a rejected --lines or --delay or a file that could not be
// read or written, 2 for a usage error; a signal that ends the run ends the
// process as it would have without textreel's cleanup.

#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/conversion.h"
#include "converter/file_io.h"
#include "converter/player/player_page.h"
#include "converter/settings.h"
#include "programs/textreel/messages.h"
#include "programs/textreel/options.h"

namespace {

using textreel::CommandLine;

void Tell(std::string_view line) { std::cerr << "textreel: " << line << '\n'; }

// A run's threads share the allocator's one arena, where glibc would make
// one for each thread (64 MiB of address space reserved each), and take
// stacks of at most 1 MiB rather than the 8 MiB of the stack's limit: the
// address space a run needs, which `ulimit -v` bounds, then hardly grows
// with its threads.
void ShareAddressSpaceBetweenThreads() {
  ::mallopt(M_ARENA_MAX, 1);
  constexpr std::size_t kMostStack = std::size_t{1} << 20;
  pthread_attr_t attributes;
  if (::pthread_getattr_default_np(&attributes) != 0) return;
  std::size_t stack = 0;
  if (::pthread_attr_getstacksize(&attributes, &stack) == 0 &&
      stack > kMostStack &&
      ::pthread_attr_setstacksize(&attributes, kMostStack) == 0) {
    ::pthread_setattr_default_np(&attributes);
  }
  ::pthread_attr_destroy(&attributes);
}

// The page's path is given on the command line, and the page has been
// begun before the run, so that a page that cannot be written is told
// before the warnings about the frames. Those are told once the frame file
// has been read, before the page is written or finished; a --poster or
// --still past the frames read is a usage error then, and no page is
// written.
class PageFromTheCommandLine : public textreel::PageChoice {
 public:
  PageFromTheCommandLine(std::string_view path,
                         const textreel::ConversionSettings& settings,
                         bool quiet)
      : path_(path), settings_(settings), quiet_(quiet) {}

  std::optional<std::string_view> ChoosePage(
      const textreel::RunResult& run) override {
    if (std::optional<std::string> error =
            textreel::FramePastTheEndText(settings_, run.frame_count)) {
      usage_error_ = std::move(*error);
      return std::nullopt;
    }
    if (!quiet_) {
      for (const std::string& warning : textreel::Warnings(run)) {
        Tell(warning);
      }
    }
    return path_;
  }
  std::optional<std::string_view> PathBeforeRun() const override {
    return path_;
  }
  // The usage error ChoosePage found, or empty.
  const std::string& usage_error() const { return usage_error_; }

 private:
  std::string_view path_;
  const textreel::ConversionSettings& settings_;
  bool quiet_;
  std::string usage_error_;
};

// Writes the element's module to `path` ("-": standard output), all or
// nothing; returns the exit status.
int WriteElement(const std::string& path) {
  textreel::AtomicFileSink file_sink;
  textreel::DescriptorSink output_sink(STDOUT_FILENO);
  textreel::ByteSink& sink =
      path == "-" ? static_cast<textreel::ByteSink&>(output_sink) : file_sink;
  const textreel::Status status =
      textreel::player::WriteElementModule(sink, path);
  if (status.ok()) return 0;
  Tell(textreel::FailureText(status, textreel::SourceRefusal::kNone, 0));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  ShareAddressSpaceBetweenThreads();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const CommandLine command = textreel::ParseCommandLine(arguments);
  switch (command.outcome) {
    case CommandLine::Outcome::kHelp:
      std::cout << textreel::HelpText();
      return 0;
    case CommandLine::Outcome::kVersion:
      std::cout << textreel::kVersionText;
      return 0;
    case CommandLine::Outcome::kUsageError:
      Tell(command.error);
      return 2;
    case CommandLine::Outcome::kRejectedSetting:
      Tell(command.error);
      return 1;
    case CommandLine::Outcome::kWriteElement:
      return WriteElement(command.page);
    case CommandLine::Outcome::kConvert:
      break;
  }

  // Past a file size limit (ulimit -f) a write then fails with EFBIG and is
  // told like any failed write, where SIGXFSZ would end the process with
  // its temporary page left behind.
  ::signal(SIGXFSZ, SIG_IGN);
  textreel::RemoveTemporaryPagesOnSignals();

  const bool from_input = command.frame_file == "-";
  const bool to_output = command.page == "-";
  // A page over its own frame file would leave nothing of the frames, as
  // cp refuses to copy a file onto itself.
  if (!from_input && !to_output &&
      textreel::SameFile(command.frame_file, command.page)) {
    Tell(textreel::SameFileText(command.frame_file, command.page));
    return 2;
  }

  static textreel::ConversionStorage storage;
  textreel::FileByteSource source;
  source.set_input_limit(command.max_input);
  if (from_input) source.ReadDescriptor(STDIN_FILENO);
  textreel::FileByteSource timing;
  timing.set_input_limit(command.max_input);
  if (command.settings.timing_path == "-") timing.ReadDescriptor(STDIN_FILENO);
  textreel::FileByteSource theme;
  textreel::AtomicFileSink file_sink;
  textreel::DescriptorSink output_sink(STDOUT_FILENO);
  if (!to_output) {
    const textreel::Status ahead = file_sink.BeginAhead(command.page);
    if (!ahead.ok()) {
      Tell(textreel::FailureText(ahead, textreel::SourceRefusal::kNone,
                                 source.input_limit()));
      return 1;
    }
  }
  textreel::ByteSink& sink =
      to_output ? static_cast<textreel::ByteSink&>(output_sink) : file_sink;
  PageFromTheCommandLine page_choice(
      to_output ? std::string_view("standard output")
                : std::string_view(command.page),
      command.settings, command.verbosity == CommandLine::Verbosity::kQuiet);
  const textreel::ConversionResult result = textreel::ConvertFrameFile(
      storage,
      {source, sink, command.settings.timing_path.empty() ? nullptr : &timing,
       &theme},
      from_input ? std::string_view("standard input")
                 : std::string_view(command.frame_file),
      command.settings, page_choice);
  if (result.misuse) {
    Tell(result.status.Message());
    return 2;
  }
  if (!result.status.ok()) {
    // A refusal of the source is the frame file's, so it counts only when
    // the run itself failed.
    const textreel::SourceRefusal refusal = result.run.status.ok()
                                                ? textreel::SourceRefusal::kNone
                                                : source.refusal();
    Tell(textreel::FailureText(result.status, refusal, source.input_limit()));
    return 1;
  }
  if (!page_choice.usage_error().empty()) {
    Tell(page_choice.usage_error());
    return 2;
  }
  if (command.verbosity != CommandLine::Verbosity::kQuiet) {
    for (const std::string& warning : result.input_warnings) Tell(warning);
    for (const std::string& warning :
         textreel::PageWarnings(result, command.settings)) {
      Tell(warning);
    }
  }
  if (command.verbosity == CommandLine::Verbosity::kVerbose ||
      (command.verbosity == CommandLine::Verbosity::kNormal &&
       ::isatty(STDERR_FILENO))) {
    if (const std::optional<std::string> guessed =
            textreel::GuessedText(result)) {
      Tell(*guessed);
    }
    const bool count_line = result.framing_guess
                                ? result.framing_guess->count_line
                                : command.settings.count_line;
    Tell(textreel::Summary(result, count_line, command.delay));
  }
  return 0;
}
