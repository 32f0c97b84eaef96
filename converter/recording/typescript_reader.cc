#include "converter/recording/typescript_reader.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "converter/recording/line_reader.h"

namespace textreel::recording {
namespace {

constexpr std::string_view kTimingAction = "cannot read timing file";
constexpr std::string_view kTypescriptAction = "cannot read typescript";
constexpr std::string_view kStartedLine = "Script started on ";
// Delays past this many seconds are no session's.
constexpr double kLongestDelay = 1e9;
// The typescript's first line is looked at up to this length for its size.
constexpr std::size_t kLongestStartedLine = std::size_t{1} << 16;

// The next word of `rest` (up to a space or its end), taken from it.
std::string_view NextWord(std::string_view& rest) {
  const std::size_t begin = rest.find_first_not_of(' ');
  if (begin == std::string_view::npos) {
    rest = {};
    return {};
  }
  rest.remove_prefix(begin);
  const std::size_t end = rest.find(' ');
  const std::string_view word = rest.substr(0, end);
  rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
  return word;
}

bool ReadDelay(std::string_view word, double& seconds) {
  if (word.empty() || word.size() > 32) return false;
  const std::string text(word);
  char* end = nullptr;
  seconds = std::strtod(text.c_str(), &end);
  return end == text.c_str() + text.size() && std::isfinite(seconds) &&
         std::fabs(seconds) <= kLongestDelay &&
         text.find_first_of("xX") == std::string::npos;
}

bool ReadCount(std::string_view word, std::uint64_t& count) {
  if (word.empty() || word.size() > 18) return false;
  count = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

bool ReadSizeWord(std::string_view text, int& size) {
  std::uint64_t count = 0;
  if (!ReadCount(text, count) || count < 1 || count > kMaxRecordingSize) {
    return false;
  }
  size = static_cast<int>(count);
  return true;
}

// The value of NAME="VALUE" in the typescript's first line, or empty.
std::string_view QuotedValue(std::string_view line, std::string_view name) {
  const std::string key = " " + std::string(name) + "=\"";
  const std::size_t at = line.find(key);
  if (at == std::string_view::npos) return {};
  const std::string_view rest = line.substr(at + key.size());
  return rest.substr(0, rest.find('"'));
}

class TypescriptRun {
 public:
  TypescriptRun(const TypescriptFiles& files, const TerminalSize& fallback,
                const IdleLimit& idle, RecordingConsumer& consumer,
                RecordingWarnings& warnings)
      : files_(files),
        timing_(*files.timing, kTimingAction, files.timing_path),
        output_(*files.typescript, kTypescriptAction, files.typescript_path),
        idle_(idle),
        consumer_(consumer),
        warnings_(warnings) {
    header_.columns = fallback.columns;
    header_.rows = fallback.rows;
  }

  Status Run() {
    if (Status status = SkipStartedLine(); !status.ok()) return status;
    std::string_view line;
    bool cut = false;
    Status status;
    while (timing_.Next(line, cut, status)) {
      if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
      status = TakeLine(line, cut);
      if (!status.ok()) return status;
      if (warnings_.cut_line != 0) break;
    }
    if (!status.ok()) return status;
    return BeginIfNot();
  }

 private:
  Status Refuse(std::string_view reason) const {
    return Status::Rejected(kTimingAction, files_.timing_path,
                            "line " + std::to_string(timing_.number()) + ": " +
                                std::string(reason));
  }

  // Skips the "Script started on ..." line, taking its size and terminal.
  // A typescript without one is output from its first byte.
  Status SkipStartedLine() {
    std::string_view bytes;
    if (Status status = output_.Peek(kStartedLine.size(), bytes);
        !status.ok()) {
      return status;
    }
    if (!LooksLikeTypescript(bytes)) return Status();
    std::string first;
    for (;;) {
      if (Status status = output_.Peek(1, bytes); !status.ok()) return status;
      if (bytes.empty()) break;
      const std::size_t end = bytes.find('\n');
      const std::size_t piece =
          end == std::string_view::npos ? bytes.size() : end + 1;
      if (first.size() < kLongestStartedLine) {
        first.append(bytes.substr(0, piece));
      }
      output_.Skip(piece);
      if (end != std::string_view::npos) break;
    }
    int size = 0;
    if (ReadSizeWord(QuotedValue(first, "COLUMNS"), size)) {
      header_.columns = size;
    }
    if (ReadSizeWord(QuotedValue(first, "LINES"), size)) header_.rows = size;
    header_.terminal_type = std::string(QuotedValue(first, "TERM"));
    return Status();
  }

  Status BeginIfNot() {
    if (begun_) return Status();
    begun_ = true;
    clock_.emplace(ChosenIdleLimit(idle_, header_));
    return consumer_.Begin(header_);
  }

  // The time of a line whose delay is `seconds`.
  Microseconds TimeAfter(double seconds) {
    auto delay = static_cast<Microseconds>(std::llround(seconds * 1e6));
    if (delay < 0) {
      if (warnings_.times_backwards++ == 0) {
        warnings_.first_backwards_line = timing_.number();
      }
      delay = 0;
    }
    raw_ += delay;
    return clock_->Shown(raw_);
  }

  // Hands on (or, for input, skips) `count` bytes of the typescript.
  Status TakeBytes(Microseconds time, std::uint64_t count, bool shown) {
    std::size_t taken = 0;
    const auto wanted = static_cast<std::size_t>(count);
    Status status =
        output_.Read(wanted, taken, [&](std::string_view bytes) -> Status {
          return shown ? consumer_.Output(time, bytes) : Status();
        });
    warnings_.bytes_missing += wanted - taken;
    return status;
  }

  Status TakeLine(std::string_view line, bool cut) {
    std::string_view rest = line;
    std::string_view first = NextWord(rest);
    char kind = 'O';
    if (first.size() == 1 && first[0] >= 'A' && first[0] <= 'Z') {
      kind = first[0];
      advanced_ = true;
      first = NextWord(rest);
    } else if (advanced_) {
      return cut ? Cut()
                 : Refuse("a line of the advanced form without its kind");
    }
    double seconds = 0;
    if (!ReadDelay(first, seconds)) {
      return cut ? Cut() : Refuse("no delay in seconds");
    }
    if (kind == 'H') {
      const std::string_view name = NextWord(rest);
      const std::size_t begin = rest.find_first_not_of(' ');
      const std::string_view value = begin == std::string_view::npos
                                         ? std::string_view()
                                         : rest.substr(begin);
      if (!begun_) TakeFact(name, value);
      return Status();
    }
    if (Status status = BeginIfNot(); !status.ok()) return status;
    if (kind == 'O' || kind == 'I') {
      std::uint64_t count = 0;
      if (!ReadCount(NextWord(rest), count) || !NextWord(rest).empty()) {
        return cut ? Cut() : Refuse("no count of bytes after the delay");
      }
      const Microseconds time = TimeAfter(seconds);
      if (kind == 'I' && !input_in_typescript_) return Status();
      return TakeBytes(time, count, kind == 'O');
    }
    if (kind == 'S') {
      const Microseconds time = TimeAfter(seconds);
      if (NextWord(rest) != "SIGWINCH") return Status();
      int rows = 0;
      int columns = 0;
      bool have_rows = false;
      bool have_columns = false;
      for (std::string_view word = NextWord(rest); !word.empty();
           word = NextWord(rest)) {
        if (word.substr(0, 5) == "ROWS=") {
          have_rows = ReadSizeWord(word.substr(5), rows);
        } else if (word.substr(0, 5) == "COLS=") {
          have_columns = ReadSizeWord(word.substr(5), columns);
        }
      }
      if (!have_rows || !have_columns) {
        return cut ? Cut()
                   : Refuse("a resize without ROWS and COLS, each from 1 to " +
                            std::to_string(kMaxRecordingSize));
      }
      return consumer_.Resize(time, columns, rows);
    }
    TimeAfter(seconds);
    if (warnings_.unknown_codes++ == 0) {
      warnings_.first_unknown_code = std::string(1, kind);
    }
    return Status();
  }

  Status Cut() {
    warnings_.cut_line = timing_.number();
    return Status();
  }

  // A fact of the advanced form's header, before the first event.
  void TakeFact(std::string_view name, std::string_view value) {
    int size = 0;
    if (name == "COLUMNS" && ReadSizeWord(value, size)) {
      header_.columns = size;
    } else if (name == "LINES" && ReadSizeWord(value, size)) {
      header_.rows = size;
    } else if (name == "TERM") {
      header_.terminal_type = std::string(value);
    } else if (name == "OUTPUT_LOG") {
      output_log_ = std::string(value);
      input_in_typescript_ = !input_log_.empty() && input_log_ == output_log_;
    } else if (name == "INPUT_LOG") {
      input_log_ = std::string(value);
      input_in_typescript_ = !output_log_.empty() && input_log_ == output_log_;
    }
  }

  const TypescriptFiles& files_;
  LineReader timing_;
  BlockReader output_;
  const IdleLimit& idle_;
  RecordingConsumer& consumer_;
  RecordingWarnings& warnings_;
  RecordingHeader header_;
  std::optional<RecordingClock> clock_;
  bool begun_ = false;
  bool advanced_ = false;
  bool input_in_typescript_ = false;
  std::string output_log_;
  std::string input_log_;
  Microseconds raw_ = 0;
};

}  // namespace

bool LooksLikeTypescript(std::string_view head) {
  return head.substr(0, kStartedLine.size()) == kStartedLine;
}

Status ReadTypescript(const TypescriptFiles& files,
                      const TerminalSize& fallback, const IdleLimit& idle,
                      RecordingConsumer& consumer,
                      RecordingWarnings& warnings) {
  warnings = RecordingWarnings();
  if (Status status = files.typescript->Open(files.typescript_path);
      !status.ok()) {
    return status;
  }
  if (Status status = files.timing->Open(files.timing_path); !status.ok()) {
    files.typescript->Close();
    // The source names the file it opens a frame file; this one is not.
    if (status.action() == "cannot open frame file") {
      return Status::Failure("cannot open timing file", files.timing_path,
                             status.error_number());
    }
    return status;
  }
  Status status =
      TypescriptRun(files, fallback, idle, consumer, warnings).Run();
  files.timing->Close();
  files.typescript->Close();
  return status;
}

}  // namespace textreel::recording
