// The distinct styles of a reel's cells, numbered: what a writer that names
// each style once and refers to it by number (the player page's data, the
// reel as JSON) keeps while it writes.

#ifndef TEXTREEL_CONVERTER_TEXT_STYLE_TABLE_H_
#define TEXTREEL_CONVERTER_TEXT_STYLE_TABLE_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "converter/text/text_row.h"

namespace textreel::text {

// Index 0 is the default style, the others in the order they are first
// met. Finding a style is a hash lookup, so that a reel of hundreds of
// thousands of colours takes time in proportion.
class StyleTable {
 public:
  StyleTable();

  // The style's index, adding it when it is new.
  std::uint32_t IndexOf(const CellStyle& style);
  // The index of a style the table holds.
  std::uint32_t Find(const CellStyle& style) const;
  std::size_t size() const { return styles_.size(); }
  const CellStyle& operator[](std::size_t index) const {
    return styles_[index];
  }

 private:
  // The slot of `style` in slots_: where it stands, or the empty slot where
  // it would go.
  std::size_t SlotOf(const CellStyle& style) const;

  std::vector<CellStyle> styles_;
  // Open addressing, linear probing: a style's index + 1, or 0 for an
  // empty slot; never more than half full.
  std::vector<std::uint32_t> slots_;
};

}  // namespace textreel::text

#endif  // TEXTREEL_CONVERTER_TEXT_STYLE_TABLE_H_
