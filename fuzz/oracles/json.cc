// The JSON reader: RFC 8259 read by recursive descent, its strings checked
// for UTF-8 by the UTF-8 oracle. What the values must be is left to the
// caller.

#include "fuzz/oracles/json.h"

#include <utility>

#include "fuzz/check.h"
#include "fuzz/oracles/text_cursor.h"
#include "fuzz/oracles/utf8.h"

namespace textreel::fuzz {
namespace {

// The reader behind ReadJson: one text, read once, from its start.
class JsonReader : private TextCursor {
 public:
  explicit JsonReader(std::string_view text) : TextCursor(text) {}

  JsonValue Document() {
    JsonValue value = Value(0);
    SkipBlanks();
    Check(at_ == text_.size(), "the reel data holds more than one JSON value");
    return value;
  }

 private:
  // The reel data nests four deep; anything much deeper is a fault, and
  // the limit keeps the reader's recursion small.
  static constexpr int kDeepest = 16;

  bool Take(char wanted) {
    SkipBlanks();
    if (AtEnd() || Peek() != wanted) return false;
    ++at_;
    return true;
  }

  JsonValue Value(int depth) {
    Check(depth < kDeepest, "the reel data's JSON nests too deep");
    SkipBlanks();
    Check(!AtEnd(), "the reel data's JSON ends inside a value");
    JsonValue value;
    const char first = Peek();
    if (first == '{') {
      ++at_;
      value.kind = JsonValue::Kind::kObject;
      if (Take('}')) return value;
      do {
        SkipBlanks();
        Check(!AtEnd() && Peek() == '"', "a JSON member name is no string");
        std::string name = String();
        for (const JsonMember& member : value.members) {
          Check(member.name != name, "a JSON object names a member twice");
        }
        Check(Take(':'), "a JSON member name without a colon");
        value.members.push_back({std::move(name), Value(depth + 1)});
      } while (Take(','));
      Check(Take('}'), "a JSON object is not closed");
    } else if (first == '[') {
      ++at_;
      value.kind = JsonValue::Kind::kArray;
      if (Take(']')) return value;
      do {
        value.items.push_back(Value(depth + 1));
      } while (Take(','));
      Check(Take(']'), "a JSON array is not closed");
    } else if (first == '"') {
      value.kind = JsonValue::Kind::kString;
      value.text = String();
    } else if (first == '-' || (first >= '0' && first <= '9')) {
      Number(value);
    } else if (TakeWord("true")) {
      value.kind = JsonValue::Kind::kBoolean;
      value.boolean = true;
    } else if (TakeWord("false")) {
      value.kind = JsonValue::Kind::kBoolean;
    } else if (TakeWord("null")) {
      value.kind = JsonValue::Kind::kNull;
    } else {
      Fail("the reel data holds something that is no JSON value");
    }
    return value;
  }

  bool TakeDigit() {
    if (AtEnd() || Peek() < '0' || Peek() > '9') return false;
    ++at_;
    return true;
  }

  void Number(JsonValue& value) {
    value.kind = JsonValue::Kind::kNumber;
    const std::size_t start = at_;
    const bool negative = TakeWord("-");
    Check(!AtEnd() && Peek() >= '0' && Peek() <= '9',
          "a JSON number without digits");
    const std::size_t digits = at_;
    if (Peek() == '0') {
      ++at_;
    } else {
      while (TakeDigit()) {
      }
    }
    const std::size_t digits_end = at_;
    bool fraction_or_exponent = false;
    if (TakeWord(".")) {
      Check(TakeDigit(), "a JSON number without digits after its point");
      while (TakeDigit()) {
      }
      fraction_or_exponent = true;
    }
    if (TakeWord("e") || TakeWord("E")) {
      if (!TakeWord("+")) TakeWord("-");
      Check(TakeDigit(), "a JSON number without digits in its exponent");
      while (TakeDigit()) {
      }
      fraction_or_exponent = true;
    }
    Check(at_ > start, "a JSON number without digits");
    // Eighteen digits always fit; the reel data holds no longer integers.
    if (!fraction_or_exponent && digits_end - digits <= 18) {
      std::int64_t magnitude = 0;
      for (std::size_t i = digits; i < digits_end; ++i) {
        magnitude = magnitude * 10 + (text_[i] - '0');
      }
      value.is_integer = true;
      value.integer = negative ? -magnitude : magnitude;
    }
  }

  char32_t Hex4() {
    Check(text_.size() - at_ >= 4, "a JSON \\u escape cut short");
    char32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      const char digit = text_[at_++];
      value <<= 4;
      if (digit >= '0' && digit <= '9') {
        value |= static_cast<char32_t>(digit - '0');
      } else if (digit >= 'a' && digit <= 'f') {
        value |= static_cast<char32_t>(digit - 'a' + 10);
      } else if (digit >= 'A' && digit <= 'F') {
        value |= static_cast<char32_t>(digit - 'A' + 10);
      } else {
        Fail("a JSON \\u escape with a digit that is not hexadecimal");
      }
    }
    return value;
  }

  // The string whose opening quote is at `at_`.
  std::string String() {
    ++at_;
    std::string out;
    for (;;) {
      Check(!AtEnd(), "a JSON string is not closed");
      const auto byte = static_cast<unsigned char>(Peek());
      if (byte == '"') {
        ++at_;
        return out;
      }
      Check(byte >= 0x20, "a raw control character in a JSON string");
      if (byte >= 0x80) {
        const std::size_t start = at_;
        char32_t code_point;
        Check(NextCodePoint(text_, at_, code_point),
              "invalid UTF-8 in a JSON string");
        out.append(text_.substr(start, at_ - start));
        continue;
      }
      ++at_;
      if (byte != '\\') {
        out += static_cast<char>(byte);
        continue;
      }
      Check(!AtEnd(), "a JSON string ends in a backslash");
      const char escape = text_[at_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          char32_t code_point = Hex4();
          Check(code_point < 0xDC00 || code_point > 0xDFFF,
                "a lone low surrogate in a JSON string");
          if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            Check(TakeWord("\\u"), "a lone high surrogate in a JSON string");
            const char32_t low = Hex4();
            Check(low >= 0xDC00 && low <= 0xDFFF,
                  "a high surrogate without its low one in a JSON string");
            code_point =
                0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, code_point);
          break;
        }
        default:
          Fail("a JSON string holds an escape that JSON has not");
      }
    }
  }
};

}  // namespace

JsonValue ReadJson(std::string_view text) {
  return JsonReader(text).Document();
}

bool IsInteger(const JsonValue& value) {
  return value.kind == JsonValue::Kind::kNumber && value.is_integer;
}

std::int64_t IntegerIn(const JsonValue& value, std::int64_t least,
                       std::int64_t most, const char* what) {
  Check(IsInteger(value) && value.integer >= least && value.integer <= most,
        what);
  return value.integer;
}

const JsonValue& ArrayOf(const JsonValue& value, const char* what) {
  Check(value.kind == JsonValue::Kind::kArray, what);
  return value;
}

const std::string& StringOf(const JsonValue& value, const char* what) {
  Check(value.kind == JsonValue::Kind::kString, what);
  return value.text;
}

}  // namespace textreel::fuzz
