// The position stream's entries, a comma and a cell index in decimal, made
// at compile time for every cell index a frame can have, so that writing an
// entry is one eight-byte copy instead of a division per digit.

#ifndef TEXTREEL_CONVERTER_CLASSIC_INTERNAL_POSITION_ENTRIES_H_
#define TEXTREEL_CONVERTER_CLASSIC_INTERNAL_POSITION_ENTRIES_H_

#include <array>
#include <charconv>
#include <cstddef>
#include <cstring>

namespace textreel::internal {

// The cell index of the last cell of row 50 in a frame of 255 columns.
inline constexpr std::size_t kLargestCellIndex = 256 * 49 + 254;

// Room an entry may take in the stream: the table's eight bytes, or a
// comma and the twenty digits of the largest 64-bit number.
inline constexpr std::size_t kPositionEntryRoom = 21;

// One entry: its bytes, then zero bytes up to byte 7, which holds the
// length.
struct PositionEntry {
  char bytes[8];
};

// The digits of `value`: std::to_chars cannot run at compile time in C++20.
consteval std::size_t DecimalDigits(std::size_t value) {
  std::size_t digits = 1;
  for (; value >= 10; value /= 10) ++digits;
  return digits;
}

consteval std::array<PositionEntry, kLargestCellIndex + 1>
MakePositionEntries() {
  std::array<PositionEntry, kLargestCellIndex + 1> entries{};
  for (std::size_t index = 0; index <= kLargestCellIndex; ++index) {
    char* bytes = entries[index].bytes;
    const std::size_t digits = DecimalDigits(index);
    bytes[0] = ',';
    std::size_t value = index;
    for (std::size_t place = digits; place >= 1; --place) {
      bytes[place] = static_cast<char>('0' + value % 10);
      value /= 10;
    }
    bytes[7] = static_cast<char>(1 + digits);
  }
  return entries;
}

inline constexpr std::array<PositionEntry, kLargestCellIndex + 1>
    kPositionEntries = MakePositionEntries();

// Writes the entry for `cell_index` at `at`, which has room for
// kPositionEntryRoom bytes, and returns its length. Bytes past the entry
// may be overwritten.
inline std::size_t WritePositionEntry(std::size_t cell_index, char* at) {
  if (cell_index <= kLargestCellIndex) {
    const PositionEntry& entry = kPositionEntries[cell_index];
    std::memcpy(at, entry.bytes, sizeof entry.bytes);
    return static_cast<unsigned char>(entry.bytes[7]);
  }
  at[0] = ',';
  const std::to_chars_result digits =
      std::to_chars(at + 1, at + kPositionEntryRoom, cell_index);
  return static_cast<std::size_t>(digits.ptr - at);
}

}  // namespace textreel::internal

#endif  // TEXTREEL_CONVERTER_CLASSIC_INTERNAL_POSITION_ENTRIES_H_
