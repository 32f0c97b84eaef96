/*
 * Streams a recording to a RecordingConsumer one line at a time. The first line that is not blank
 * becomes the header. It must reach Begin before the rest, since the clock's idle limit and the
 * meaning of event times both depend on it. Each later line is parsed into one reused JsonValue,
 * checked, given a time that never goes back and handed on by its code. A refusal, a failed read
 * or a failing consumer call ends the run with that status, while lesser oddities are counted as
 * warnings.
 */
#include "converter/recording/asciicast_reader.h"

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "converter/recording/json_value.h"
#include "converter/recording/line_reader.h"

namespace textreel::recording {
namespace {

constexpr std::string_view kAction = "cannot read recording";
// Times past this many seconds (about 31,700 years) are no recording's.
constexpr double kLongestTime = 1e12;

// An empty line counts as blank too. A carriage return need not be looked for, because LineReader
// has already taken it off the line's end.
bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// Leaves `size` untouched when it returns false, for a missing member as for a bad one.
bool ReadSize(const JsonValue* value, int& size) {
  if (value == nullptr || value->kind != JsonValue::Kind::kNumber) {
    return false;
  }
  const double number = value->number;
  // 80.0 passes and 80.5 does not. Infinity equals its own floor, so it is the upper bound that
  // stops it. The range must be checked before the cast, which is undefined for a double that does
  // not fit an int.
  if (number != std::floor(number) || number < 1 ||
      number > kMaxRecordingSize) {
    return false;
  }
  size = static_cast<int>(number);
  return true;
}

// Called once ReadSize has failed, so a value that is present here is known to be of the wrong
// kind or out of range.
std::string SizeReason(std::string_view where, const JsonValue* value) {
  if (value == nullptr) {
    return "the header has no " + std::string(where);
  }
  return "the header's " + std::string(where) +
         " is not a whole number from 1 to " +
         std::to_string(kMaxRecordingSize);
}

// A theme is optional, so a part of the wrong kind is passed over and the recording is still read.
// A theme object with nothing usable still sets header.theme, with empty fields.
void ReadTheme(const JsonValue* theme, RecordingHeader& header) {
  if (theme == nullptr || theme->kind != JsonValue::Kind::kObject) return;
  RecordingTheme taken;
  if (const JsonValue* fg = theme->Member("fg");
      fg != nullptr && fg->kind == JsonValue::Kind::kString) {
    taken.foreground = fg->text;
  }
  if (const JsonValue* bg = theme->Member("bg");
      bg != nullptr && bg->kind == JsonValue::Kind::kString) {
    taken.background = bg->text;
  }
  if (const JsonValue* palette = theme->Member("palette");
      palette != nullptr && palette->kind == JsonValue::Kind::kString) {
    std::string_view rest = palette->text;
    // "a:b" gives two entries and "a::b" three, the middle one empty. "a:" gives one, as nothing
    // is left after the colon.
    while (!rest.empty()) {
      const std::size_t colon = rest.find(':');
      taken.palette.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  header.theme = std::move(taken);
}

// Reads the header object into `header`, or says why it cannot.
bool ReadHeader(const JsonValue& object, RecordingHeader& header,
                std::string& reason) {
  const JsonValue* version = object.Member("version");
  if (version == nullptr || version->kind != JsonValue::Kind::kNumber ||
      (version->number != 2 && version->number != 3)) {
    reason = "the header's version is not 2 or 3";
    return false;
  }
  header.version = static_cast<int>(version->number);
  const JsonValue* term = object.Member("term");
  // Version 2 keeps the size and theme in the header, version 3 in term.
  const JsonValue* holder = &object;
  std::string_view columns_name = "width";
  std::string_view rows_name = "height";
  if (header.version == 3) {
    if (term == nullptr || term->kind != JsonValue::Kind::kObject) {
      reason = "the header has no term with cols and rows";
      return false;
    }
    holder = term;
    columns_name = "cols";
    rows_name = "rows";
  }
  const std::string_view place = header.version == 3 ? "term " : "";
  // Each pair ties a member's name to the header field it fills. Columns come first, so they are
  // the ones named when both are bad.
  for (const auto& [name, size] : {std::pair{columns_name, &header.columns},
                                   std::pair{rows_name, &header.rows}}) {
    const JsonValue* value = holder->Member(name);
    if (!ReadSize(value, *size)) {
      reason = SizeReason(std::string(place) + std::string(name), value);
      return false;
    }
  }
  ReadTheme(holder->Member("theme"), header);
  // Version 2 names the terminal in the recorded environment.
  const JsonValue* env = object.Member("env");
  // `term` is known to be an object for version 3, from the check above. For version 2 an `env`
  // that is no object is harmless, as Member then gives null.
  const JsonValue* type = header.version == 3 ? term->Member("type")
                          : env != nullptr    ? env->Member("TERM")
                                              : nullptr;
  if (type != nullptr && type->kind == JsonValue::Kind::kString) {
    header.terminal_type = type->text;
  }
  if (const JsonValue* title = object.Member("title");
      title != nullptr && title->kind == JsonValue::Kind::kString) {
    header.title = title->text;
  }
  // A limit that is negative or infinite is ignored, not refused. The cap comes before the scaling
  // so that the result, at most 1e18, fits 64 bits; 2.5 becomes 2500000.
  if (const JsonValue* idle = object.Member("idle_time_limit");
      idle != nullptr && idle->kind == JsonValue::Kind::kNumber &&
      std::isfinite(idle->number) && idle->number >= 0) {
    header.idle_time_limit = static_cast<Microseconds>(
        std::llround(std::fmin(idle->number, kLongestTime) * 1e6));
  }
  return true;
}

// Reads "COLSxROWS".
bool ReadResize(std::string_view text, int& columns, int& rows) {
  const auto number = [](std::string_view digits, int& out) {
    // Four digits are enough for the largest size and keep `value` from overflowing.
    if (digits.empty() || digits.size() > 4) return false;
    int value = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      value = value * 10 + (c - '0');
    }
    if (value < 1 || value > kMaxRecordingSize) return false;
    out = value;
    return true;
  };
  const std::size_t x = text.find('x');
  if (x == std::string_view::npos) return false;
  // "80x24x1" fails, because the second part still holds an 'x'. `columns` may already be set when
  // the rows fail, so neither is to be used unless this returns true.
  return number(text.substr(0, x), columns) && number(text.substr(x + 1), rows);
}

// One reading of one recording. It keeps references to the caller's objects and a view of the
// path, so these must outlive it.
class AsciicastRun {
 public:
  AsciicastRun(ByteSource& source, std::string_view path, const IdleLimit& idle,
               RecordingConsumer& consumer, RecordingWarnings& warnings)
      : lines_(source, kAction, path),
        path_(path),
        idle_(idle),
        consumer_(consumer),
        warnings_(warnings) {}

  Status Run() {
    std::string_view line;
    bool cut = false;
    Status status;
    // The header: the first line that is not blank.
    for (;;) {
      if (!lines_.Next(line, cut, status)) {
        if (!status.ok()) return status;
        return Refuse(lines_.number() + 1, "no header");
      }
      if (!IsBlank(line)) break;
    }
    std::string reason;
    if (!ReadJson(line, value_, reason)) return Refuse(reason);
    if (value_.kind != JsonValue::Kind::kObject) {
      return Refuse("the header is not a JSON object");
    }
    RecordingHeader header;
    if (!ReadHeader(value_, header, reason)) return Refuse(reason);
    clock_.emplace(ChosenIdleLimit(idle_, header));
    version_ = header.version;
    if (status = consumer_.Begin(header); !status.ok()) return status;

    while (lines_.Next(line, cut, status)) {
      if (IsBlank(line)) continue;
      if (version_ == 3 && line.front() == '#') continue;
      if (!ReadJson(line, value_, reason)) {
        // Only a last line without its line end may fail to parse and be forgiven. If it does
        // parse, it is taken like any other. `status` is still ok from Next, so the run succeeds.
        if (cut) {
          warnings_.cut_line = lines_.number();
          break;
        }
        return Refuse(reason);
      }
      if (status = TakeEvent(); !status.ok()) return status;
    }
    return status;
  }

 private:
  Status Refuse(std::size_t line, std::string_view reason) const {
    return Status::Rejected(
        kAction, path_,
        "line " + std::to_string(line) + ": " + std::string(reason));
  }
  Status Refuse(std::string_view reason) const {
    return Refuse(lines_.number(), reason);
  }

  Status TakeEvent() {
    const JsonValue& event = value_;
    // The count is tested first, since the tests after it index the items.
    if (event.kind != JsonValue::Kind::kArray || event.items.size() != 3 ||
        event.items[0].kind != JsonValue::Kind::kNumber ||
        event.items[1].kind != JsonValue::Kind::kString ||
        event.items[2].kind != JsonValue::Kind::kString) {
      return Refuse("an event is not [number, string, string]");
    }
    const double seconds = event.items[0].number;
    // Must come before the rounding, whose result is unspecified for values that do not fit.
    // Negative times pass here and are dealt with below.
    if (!std::isfinite(seconds) || std::fabs(seconds) > kLongestTime) {
      return Refuse("an event's time is out of range");
    }
    const auto given = static_cast<Microseconds>(std::llround(seconds * 1e6));
    // Version 3 gives the interval since the event before.
    Microseconds raw = version_ == 3 ? last_raw_ + given : given;
    // With the last event at 5 s, a version 2 event at 3 s is taken at 5 s. A negative interval in
    // version 3 ends here as well, and so does a first event before zero.
    if (raw < last_raw_) {
      if (warnings_.times_backwards++ == 0) {
        warnings_.first_backwards_line = lines_.number();
      }
      raw = last_raw_;
    }
    // Reached by version 3 only, whose intervals add up. Both terms are at most 1e18, so the sum
    // itself cannot overflow.
    if (raw > static_cast<Microseconds>(kLongestTime * 1e6)) {
      return Refuse("an event's time is out of range");
    }
    last_raw_ = raw;
    // Runs for every event that gets this far, even one dropped below, so dropped events split a
    // pause. With a limit of 2 s and outputs at 0 and 6 s, an input event at 3 s puts the second
    // output at 4 s instead of 2 s.
    const Microseconds time = clock_->Shown(raw);
    const std::string& code = event.items[1].text;
    const std::string& data = event.items[2].text;
    if (code == "o") return consumer_.Output(time, data);
    if (code == "r") {
      int columns = 0;
      int rows = 0;
      if (!ReadResize(data, columns, rows)) {
        return Refuse("a resize is not COLSxROWS, each from 1 to " +
                      std::to_string(kMaxRecordingSize));
      }
      return consumer_.Resize(time, columns, rows);
    }
    if (code == "m") return consumer_.Marker(time, data);
    // These codes are known, so they are dropped without being counted as unknown.
    if (code == "i" || code == "x") return Status();
    if (warnings_.unknown_codes++ == 0) warnings_.first_unknown_code = code;
    return Status();
  }

  LineReader lines_;
  std::string_view path_;
  const IdleLimit& idle_;
  RecordingConsumer& consumer_;
  RecordingWarnings& warnings_;
  // Empty until the header is read, because the limit may come from there.
  std::optional<RecordingClock> clock_;
  int version_ = 0;
  // The last event's raw time in microseconds, before pauses are cut; version 3 intervals are
  // added to it.
  Microseconds last_raw_ = 0;
  // The line's value, kept from line to line for its storage.
  JsonValue value_;
};

}  // namespace

bool LooksLikeAsciicast(std::string_view head) {
  const std::size_t end = head.find('\n');
  // Without a line end there is no telling whether the line is whole.
  if (end == std::string_view::npos) return false;
  std::string_view line = head.substr(0, end);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  JsonValue value;
  std::string reason;
  if (!ReadJson(line, value, reason)) return false;
  // Member gives null for anything but an object, so no separate check of the kind is needed.
  const JsonValue* version = value.Member("version");
  return version != nullptr && version->kind == JsonValue::Kind::kNumber &&
         (version->number == 2 || version->number == 3);
}

Status ReadAsciicast(ByteSource& source, std::string_view path,
                     const IdleLimit& idle, RecordingConsumer& consumer,
                     RecordingWarnings& warnings) {
  // Cleared first, so that counts from an earlier recording are not carried over.
  warnings = RecordingWarnings();
  if (Status status = source.Open(path); !status.ok()) return status;
  Status status = AsciicastRun(source, path, idle, consumer, warnings).Run();
  // Reached after a refusal as well as a success; only a failed Open returns without closing.
  source.Close();
  return status;
}

}  // namespace textreel::recording
