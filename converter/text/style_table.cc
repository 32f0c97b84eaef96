#include "converter/text/style_table.h"

namespace textreel::text {

namespace {

// A multiplicative hash of a style's colours and flags, its high bits
// folded onto its low ones, which pick the slot.
std::uint64_t HashStyle(const CellStyle& style) {
  const std::uint64_t h =
      ((std::uint64_t{style.foreground} << 32 | style.background) ^
       (std::uint64_t{style.flags} << 24)) *
      0x9E3779B97F4A7C15u;
  return h ^ (h >> 29) ^ (h >> 47);
}

}  // namespace

StyleTable::StyleTable() : slots_(16, 0) { IndexOf(CellStyle{}); }

std::size_t StyleTable::SlotOf(const CellStyle& style) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>(HashStyle(style)) & mask;
  while (slots_[slot] != 0 && styles_[slots_[slot] - 1] != style) {
    slot = (slot + 1) & mask;
  }
  return slot;
}

std::uint32_t StyleTable::IndexOf(const CellStyle& style) {
  const std::size_t slot = SlotOf(style);
  if (slots_[slot] != 0) return slots_[slot] - 1;
  styles_.push_back(style);
  slots_[slot] = static_cast<std::uint32_t>(styles_.size());
  if (2 * styles_.size() > slots_.size()) {
    slots_.assign(2 * slots_.size(), 0);
    for (std::size_t i = 0; i < styles_.size(); ++i) {
      slots_[SlotOf(styles_[i])] = static_cast<std::uint32_t>(i + 1);
    }
  }
  return static_cast<std::uint32_t>(styles_.size() - 1);
}

std::uint32_t StyleTable::Find(const CellStyle& style) const {
  return slots_[SlotOf(style)] - 1;
}

}  // namespace textreel::text
