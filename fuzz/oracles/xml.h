// A strict reader of the subset of XML an SVG of the writer uses, of the
// fuzz target's own, and the few ways the SVG's check walks what it read.
// It knows nothing of SVG: which elements and attributes an SVG may hold
// is left to the SVG's check.

#ifndef TEXTREEL_FUZZ_ORACLES_XML_H_
#define TEXTREEL_FUZZ_ORACLES_XML_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace textreel::fuzz {

// One node of an SVG as ReadXml reads it: an element, or
// character data when `name` is empty.
struct XmlNode {
  static constexpr std::size_t kNoParent = std::size_t(-1);

  std::string name;
  // Names and values, the values' references read.
  std::vector<std::pair<std::string, std::string>> attributes;
  // Character data, its references read.
  std::string text;
  std::size_t parent = kNoParent;
  std::vector<std::size_t> children;
  // Where the start tag and the end tag stand among all tags, counted from
  // the start of the file; an empty-element tag is both.
  std::size_t opened = 0;
  std::size_t closed = 0;
};

// The value of `node`'s attribute `name`; null when it has none.
const std::string* AttributeOf(const XmlNode& node, std::string_view name);

// Reads an SVG as a subset of XML 1.0 and fails on anything outside it:
// the file is UTF-8 of characters XML allows, opens with an XML
// declaration and holds one root element; attribute values stand in double
// quotes; the only references are the five predefined entities and
// character references to characters XML allows; there is no comment,
// CDATA section, DOCTYPE or processing instruction, and character data
// never holds "]]>". Names are ASCII, which is all an SVG of the writer
// uses.
// Returns the nodes, the root element first.
std::vector<XmlNode> ReadXml(std::string_view text);

// The character data under `node`, in order.
std::string TextUnder(const std::vector<XmlNode>& nodes, std::size_t node);

// The element children of `node` named `name`.
std::vector<std::size_t> ChildrenNamed(const std::vector<XmlNode>& nodes,
                                       std::size_t node, std::string_view name);

}  // namespace textreel::fuzz

#endif  // TEXTREEL_FUZZ_ORACLES_XML_H_
