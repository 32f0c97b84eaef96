/*
 * Parses one line of JSON by recursive descent into a tree of JsonValue. ReadJson starts a fresh
 * JsonReader, whose ReadValue picks a reader by the next character, and ReadContainer calls
 * ReadValue again for what it holds. All of them move one shared position, `at_`, which never
 * passes the line's end. A step that fails records the reason and column there and returns false,
 * which each caller passes straight up. Member then searches the finished tree.
 */
#include "converter/recording/json_value.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "converter/text/utf8.h"

namespace textreel::recording {
namespace {

class JsonReader {
 public:
  explicit JsonReader(std::string_view line) : line_(line) {}

  // On failure `value` may hold a tree built in part, so callers should use it only when this
  // returns true.
  bool ReadWhole(JsonValue& value, std::string& reason) {
    SkipSpace();
    if (!ReadValue(value, 0)) {
      reason = reason_;
      return false;
    }
    SkipSpace();
    // "{} x" is refused at column 4, where the 'x' stands.
    if (at_ != line_.size()) {
      reason = "text after the value at column " + Column();
      return false;
    }
    return true;
  }

 private:
  // Columns count bytes from 1, so a character of several bytes moves the column by more than one.
  std::string Column() const { return std::to_string(at_ + 1); }

  // Returns false so that a caller can fail and return in one statement. The column comes from
  // `at_`, which must therefore stand at the offending byte by now.
  bool Fail(std::string_view what) {
    reason_ = std::string(what) + " at column " + Column();
    return false;
  }

  void SkipSpace() {
    while (at_ < line_.size() && (line_[at_] == ' ' || line_[at_] == '\t' ||
                                  line_[at_] == '\r' || line_[at_] == '\n')) {
      ++at_;
    }
  }

  bool ReadWord(std::string_view word) {
    // Near the line's end substr gives fewer bytes, which then differ from the word. In "truex"
    // the word matches, and the 'x' is refused by whatever reads on.
    if (line_.substr(at_, word.size()) != word) {
      return Fail("unexpected character");
    }
    at_ += word.size();
    return true;
  }

  // Expects a fresh `value`: the readers set or append to the fields they need and clear no
  // others.
  bool ReadValue(JsonValue& value, int depth) {
    if (at_ >= line_.size()) return Fail("a value missing");
    switch (line_[at_]) {
      case '{':
      case '[':
        return ReadContainer(value, depth);
      case '"':
        value.kind = JsonValue::Kind::kString;
        return ReadString(value.text);
      case 't':
        value.kind = JsonValue::Kind::kBoolean;
        value.boolean = true;
        return ReadWord("true");
      case 'f':
        value.kind = JsonValue::Kind::kBoolean;
        value.boolean = false;
        return ReadWord("false");
      case 'n':
        value.kind = JsonValue::Kind::kNull;
        return ReadWord("null");
      default:
        // Anything that starts no other value comes here too, and is refused for having no digit.
        return ReadNumber(value);
    }
  }

  // Reads an object (its members' names and values) or an array (its
  // items) at its opening bracket.
  bool ReadContainer(JsonValue& value, int depth) {
    // The outermost value has depth 0, so 64 brackets inside one another are read and the 65th is
    // refused.
    if (depth >= kMaxJsonDepth) return Fail("nesting too deep");
    const bool object = line_[at_] == '{';
    const char close = object ? '}' : ']';
    value.kind = object ? JsonValue::Kind::kObject : JsonValue::Kind::kArray;
    ++at_;
    SkipSpace();
    // The empty container is settled before the loop, so the loop can demand a value each time
    // round. That is why "[1,]" is refused.
    if (at_ < line_.size() && line_[at_] == close) {
      ++at_;
      return true;
    }
    for (;;) {
      SkipSpace();
      if (object) {
        if (at_ >= line_.size() || line_[at_] != '"') {
          return Fail("a member's name missing");
        }
        std::string name;
        if (!ReadString(name)) return false;
        SkipSpace();
        if (at_ >= line_.size() || line_[at_] != ':') {
          return Fail("':' missing");
        }
        ++at_;
        SkipSpace();
        // One name goes in for each item, which keeps names[i] beside items[i] as Member needs.
        // Repeated names are all kept.
        value.names.push_back(std::move(name));
      }
      // The item is added first and filled in place. The reference stays good during the
      // recursion, which grows only the item's own vectors.
      value.items.emplace_back();
      if (!ReadValue(value.items.back(), depth + 1)) return false;
      SkipSpace();
      if (at_ < line_.size() && line_[at_] == close) {
        ++at_;
        return true;
      }
      if (at_ >= line_.size() || line_[at_] != ',') {
        return Fail(object ? "',' or '}' missing" : "',' or ']' missing");
      }
      ++at_;
    }
  }

  bool ReadNumber(JsonValue& value) {
    // The grammar is checked here; from_chars then takes the same bytes.
    const std::size_t begin = at_;
    if (at_ < line_.size() && line_[at_] == '-') ++at_;
    // Moves past a run of digits and returns how many there were.
    const auto digits = [&] {
      const std::size_t from = at_;
      while (at_ < line_.size() && line_[at_] >= '0' && line_[at_] <= '9') {
        ++at_;
      }
      return at_ - from;
    };
    const std::size_t first = at_;
    const std::size_t whole = digits();
    if (whole == 0) return Fail("unexpected character");
    // "0" and "0.5" pass, as their whole part is one digit. "007" and "-012" do not, and `at_` is
    // set back to the digit after the zero for the column.
    if (whole > 1 && line_[first] == '0') {
      at_ = first + 1;
      return Fail("a leading zero");
    }
    if (at_ < line_.size() && line_[at_] == '.') {
      ++at_;
      if (digits() == 0) return Fail("a digit missing");
    }
    if (at_ < line_.size() && (line_[at_] == 'e' || line_[at_] == 'E')) {
      ++at_;
      if (at_ < line_.size() && (line_[at_] == '+' || line_[at_] == '-')) {
        ++at_;
      }
      if (digits() == 0) return Fail("a digit missing");
    }
    value.kind = JsonValue::Kind::kNumber;
    // strtod takes what from_chars may refuse as out of range (1e999 is
    // infinity here, and refused by the caller as no time).
    const std::string text(line_.substr(begin, at_ - begin));
    // strtod needs a terminated string, which a view into the line is not, hence the copy.
    value.number = std::strtod(text.c_str(), nullptr);
    return true;
  }

  bool ReadHex4(std::uint32_t& code) {
    // `at_` is never past the end, so the subtraction cannot wrap.
    if (line_.size() - at_ < 4) return Fail("a short \\u escape");
    code = 0;
    for (int i = 0; i < 4; ++i) {
      const char c = line_[at_];
      std::uint32_t digit;
      if (c >= '0' && c <= '9') {
        digit = static_cast<std::uint32_t>(c - '0');
      } else if (c >= 'a' && c <= 'f') {
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
      } else if (c >= 'A' && c <= 'F') {
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
      } else {
        return Fail("a bad \\u escape");
      }
      // For "00e9" the code goes 0, 0, 14 and then 14 * 16 + 9 = 233, which is U+00E9.
      code = code * 16 + digit;
      ++at_;
    }
    return true;
  }

  // Reads a string at the opening quote into `out`. The bytes between
  // escapes are taken as they stand: the terminal decodes UTF-8 itself,
  // so an invalid sequence reaches it whole.
  bool ReadString(std::string& out) {
    ++at_;
    out.clear();
    for (;;) {
      const std::size_t run = at_;
      // Plain bytes are passed over in a run and appended at once. The cast matters where char is
      // signed: bytes from 0x80 up would be negative and look like control characters.
      while (at_ < line_.size() && line_[at_] != '"' && line_[at_] != '\\' &&
             static_cast<unsigned char>(line_[at_]) >= 0x20) {
        ++at_;
      }
      out.append(line_.substr(run, at_ - run));
      if (at_ >= line_.size()) return Fail("a string not closed");
      const char c = line_[at_];
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c != '\\') return Fail("a control character in a string");
      ++at_;
      if (at_ >= line_.size()) return Fail("a string not closed");
      const char e = line_[at_++];
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(e);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          std::uint32_t code = 0;
          if (!ReadHex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00) {
            std::uint32_t low = 0;
            const std::size_t back = at_;
            if (line_.substr(at_, 2) == "\\u") {
              at_ += 2;
              if (!ReadHex4(low)) return false;
            }
            if (low >= 0xDC00 && low < 0xE000) {
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            } else {
              at_ = back;
              code = 0xFFFD;
            }
          } else if (code >= 0xDC00 && code < 0xE000) {
            code = 0xFFFD;
          }
          text::AppendUtf8(out, code);
          break;
        }
        default:
          // Steps back onto the character after the backslash, so that the column names it.
          --at_;
          return Fail("a bad escape");
      }
    }
  }

  std::string_view line_;
  std::size_t at_ = 0;
  std::string reason_;
};

}  // namespace

const JsonValue* JsonValue::Member(std::string_view name) const {
  if (kind != Kind::kObject) return nullptr;
  // Goes from the back so that the last of several equal names wins. The test comes before the
  // decrement, which ends the loop at zero and copes with an object without members. The pointer
  // returned is into this value and lasts only while its items are unchanged.
  for (std::size_t i = names.size(); i-- > 0;) {
    if (names[i] == name) return &items[i];
  }
  return nullptr;
}

bool ReadJson(std::string_view line, JsonValue& value, std::string& reason) {
  // Needed because ReadContainer only appends: a value reused from the line before would keep its
  // old items.
  value = JsonValue();
  return JsonReader(line).ReadWhole(value, reason);
}

}  // namespace textreel::recording
