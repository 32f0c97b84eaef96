// The XML reader: the text checked for UTF-8 and XML's characters first,
// then read tag by tag into a flat list of nodes. What the nodes must be is
// left to the caller.

#include "fuzz/oracles/xml.h"

#include <algorithm>

#include "fuzz/check.h"
#include "fuzz/oracles/text_cursor.h"
#include "fuzz/oracles/utf8.h"

namespace textreel::fuzz {

const std::string* AttributeOf(const XmlNode& node, std::string_view name) {
  for (const auto& [each, value] : node.attributes) {
    if (each == name) return &value;
  }
  return nullptr;
}

namespace {

// Whether XML 1.0 lets a document hold `code_point`: tab, LF, CR and the
// characters from U+0020 on, but no surrogate, U+FFFE or U+FFFF.
bool IsXmlCharacter(char32_t code_point) {
  return code_point == 0x9 || code_point == 0xA || code_point == 0xD ||
         (code_point >= 0x20 && code_point <= 0xD7FF) ||
         (code_point >= 0xE000 && code_point <= 0xFFFD) ||
         (code_point >= 0x10000 && code_point <= 0x10FFFF);
}

// The reader behind ReadXml: one text, read once, from its start.
class XmlReader : private TextCursor {
 public:
  explicit XmlReader(std::string_view text) : TextCursor(text) {}

  // The nodes, the root element first.
  std::vector<XmlNode> Document() {
    Check(ReadCodePoints(text_, IsXmlCharacter),
          "the SVG is not UTF-8 of characters XML allows");
    Declaration();
    SkipBlanks();
    std::vector<std::size_t> open;
    if (StartTag(XmlNode::kNoParent)) open.push_back(0);
    while (!open.empty()) {
      Check(!AtEnd(), "the SVG ends inside an element");
      if (Peek() != '<') {
        CharacterData(open.back());
        continue;
      }
      Check(at_ + 1 < text_.size(), "the SVG ends inside a tag");
      const char next = text_[at_ + 1];
      Check(next != '!', "the SVG holds a comment, CDATA or a DOCTYPE");
      Check(next != '?', "the SVG holds a processing instruction");
      if (next == '/') {
        EndTag(open.back());
        open.pop_back();
        continue;
      }
      Check(open.size() < kDeepest, "the SVG's elements nest too deep");
      if (StartTag(open.back())) open.push_back(nodes_.size() - 1);
    }
    SkipBlanks();
    Check(AtEnd(), "the SVG holds more than its root element");
    return std::move(nodes_);
  }

 private:
  // The SVG nests about ten deep; the limit keeps the checks' recursion
  // small.
  static constexpr std::size_t kDeepest = 32;

  void Declaration() {
    Check(TakeWord("<?xml"), "the SVG does not open with an XML declaration");
    Check(SkipBlanks() && TakeWord("version=\"1.0\""),
          "the XML declaration names no version 1.0");
    if (SkipBlanks() && TakeWord("encoding=")) {
      Check(TakeWord("\"UTF-8\""), "the XML declaration names no UTF-8");
      SkipBlanks();
    }
    Check(TakeWord("?>"), "the XML declaration is not closed");
  }

  static bool IsNameStart(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           byte == '_' || byte == ':';
  }

  std::string Name() {
    const std::size_t start = at_;
    Check(!AtEnd() && IsNameStart(Peek()), "an XML name starts with no letter");
    while (!AtEnd() &&
           (IsNameStart(Peek()) || (Peek() >= '0' && Peek() <= '9') ||
            Peek() == '-' || Peek() == '.'))
      ++at_;
    return std::string(text_.substr(start, at_ - start));
  }

  std::size_t Add(XmlNode node) {
    const std::size_t index = nodes_.size();
    if (node.parent != XmlNode::kNoParent) {
      nodes_[node.parent].children.push_back(index);
    }
    nodes_.push_back(std::move(node));
    return index;
  }

  // The reference at `at_`, read.
  std::string Reference() {
    struct Named {
      std::string_view name;
      char byte;
    };
    constexpr Named kNamed[] = {{"&amp;", '&'},
                                {"&lt;", '<'},
                                {"&gt;", '>'},
                                {"&quot;", '"'},
                                {"&apos;", '\''}};
    for (const Named& named : kNamed) {
      if (TakeWord(named.name)) return std::string(1, named.byte);
    }
    Check(TakeWord("&#"), "an & that starts no reference XML predefines");
    const bool hex = TakeWord("x");
    char32_t value = 0;
    std::size_t digits = 0;
    for (; !AtEnd() && Peek() != ';'; ++at_, ++digits) {
      const char byte = Peek();
      int digit = -1;
      if (byte >= '0' && byte <= '9') digit = byte - '0';
      if (hex && byte >= 'a' && byte <= 'f') digit = byte - 'a' + 10;
      if (hex && byte >= 'A' && byte <= 'F') digit = byte - 'A' + 10;
      Check(digit >= 0, "a character reference holds a byte that is no digit");
      value = std::min<char32_t>(
          value * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
    }
    Check(digits > 0 && TakeWord(";"), "a character reference is not closed");
    Check(IsXmlCharacter(value),
          "a character reference to a character XML does not allow");
    std::string out;
    AppendUtf8(out, value);
    return out;
  }

  // Reads the start tag at `at_`, of a child of `parent`; true when content
  // and an end tag follow, false for an empty-element tag.
  bool StartTag(std::size_t parent) {
    Check(TakeWord("<"), "the SVG holds no root element");
    XmlNode node;
    node.name = Name();
    node.parent = parent;
    node.opened = tags_++;
    for (;;) {
      const bool blank = SkipBlanks();
      Check(!AtEnd(), "the SVG ends inside a start tag");
      if (TakeWord("/>")) {
        node.closed = node.opened;
        Add(std::move(node));
        return false;
      }
      if (TakeWord(">")) {
        Add(std::move(node));
        return true;
      }
      Check(blank, "an attribute does not follow a blank");
      std::string name = Name();
      Check(AttributeOf(node, name) == nullptr,
            "an element has an attribute twice");
      SkipBlanks();
      Check(TakeWord("="), "an attribute without =");
      SkipBlanks();
      Check(TakeWord("\""), "an attribute value not in double quotes");
      std::string value;
      for (;;) {
        Check(!AtEnd(), "an attribute value is not closed");
        const char byte = Peek();
        if (byte == '"') break;
        Check(byte != '<', "a raw < in an attribute value");
        if (byte == '&') {
          value += Reference();
        } else {
          value += byte;
          ++at_;
        }
      }
      ++at_;
      node.attributes.emplace_back(std::move(name), std::move(value));
    }
  }

  void EndTag(std::size_t element) {
    at_ += 2;
    Check(Name() == nodes_[element].name,
          "an end tag does not match its start tag");
    SkipBlanks();
    Check(TakeWord(">"), "an end tag is not closed");
    nodes_[element].closed = tags_++;
  }

  void CharacterData(std::size_t parent) {
    const std::size_t end = std::min(text_.find('<', at_), text_.size());
    Check(text_.substr(at_, end - at_).find("]]>") == std::string_view::npos,
          "character data holds ]]>");
    XmlNode node;
    node.parent = parent;
    while (at_ < end) {
      if (Peek() == '&') {
        node.text += Reference();
      } else {
        node.text += Peek();
        ++at_;
      }
    }
    Add(std::move(node));
  }

  std::size_t tags_ = 0;
  std::vector<XmlNode> nodes_;
};

}  // namespace

std::vector<XmlNode> ReadXml(std::string_view text) {
  return XmlReader(text).Document();
}

std::string TextUnder(const std::vector<XmlNode>& nodes, std::size_t node) {
  if (nodes[node].name.empty()) return nodes[node].text;
  std::string text;
  for (const std::size_t child : nodes[node].children) {
    text += TextUnder(nodes, child);
  }
  return text;
}

std::vector<std::size_t> ChildrenNamed(const std::vector<XmlNode>& nodes,
                                       std::size_t node,
                                       std::string_view name) {
  std::vector<std::size_t> found;
  for (const std::size_t child : nodes[node].children) {
    if (nodes[child].name == name) found.push_back(child);
  }
  return found;
}

}  // namespace textreel::fuzz
