// WritePositionEntry on its own: every cell index a frame can have, and the
// larger ones written without the table, must come out as a comma and the
// index in decimal, within the room the change list gives it, and entries
// written one after another, each where the last ended, must read as the
// stream the player expects.

#include "converter/classic/internal/position_entries.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "tests/converter/guard_pages.h"

namespace textreel::internal {
namespace {

using textreel::testing::Against;
using textreel::testing::AgainstName;
using textreel::testing::GuardedPage;

// What an entry reads as: a comma, then the index in decimal.
std::string EntryByReference(std::size_t cell_index) {
  return "," + std::to_string(cell_index);
}

// Writes the entry into exactly kPositionEntryRoom bytes placed against an
// unmapped page, so that a byte written outside the room faults, and
// returns what the returned length covers.
std::string WriteGuarded(GuardedPage& page, Against against,
                         std::size_t cell_index) {
  char* room = page.Place(std::string(kPositionEntryRoom, '#'), against);
  const std::size_t length = WritePositionEntry(cell_index, room);
  if (length > kPositionEntryRoom) {
    ADD_FAILURE() << "an entry of " << length << " bytes for " << cell_index;
    return {};
  }
  return std::string(room, length);
}

constexpr Against kPlaces[] = {Against::kEnd, Against::kStart};

TEST(WritePositionEntry, WritesEveryCellIndexOfAFrameWithinItsRoom) {
  GuardedPage page;
  for (const Against against : kPlaces) {
    SCOPED_TRACE(AgainstName(against));
    for (std::size_t index = 0; index <= kLargestCellIndex; ++index) {
      ASSERT_EQ(WriteGuarded(page, against, index), EntryByReference(index))
          << "cell index " << index;
    }
  }
}

struct EntryCase {
  std::size_t cell_index;
  const char* entry;
};

// The table's edges, each new number of digits, and indices past the table,
// up to the largest, whose twenty digits fill the room.
TEST(WritePositionEntry, WritesTheEntriesAtTheEdges) {
  const std::vector<EntryCase> cases = {
      {0, ",0"},
      {9, ",9"},
      {10, ",10"},
      {99, ",99"},
      {100, ",100"},
      {999, ",999"},
      {1000, ",1000"},
      {9999, ",9999"},
      {10000, ",10000"},
      {kLargestCellIndex, ",12798"},
      {kLargestCellIndex + 1, ",12799"},
      {99999, ",99999"},
      {100000, ",100000"},
      {std::size_t{1} << 32, ",4294967296"},
      {std::numeric_limits<std::uint64_t>::max(), ",18446744073709551615"},
  };
  GuardedPage page;
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cell index " << c.cell_index);
    for (const Against against : kPlaces) {
      SCOPED_TRACE(AgainstName(against));
      EXPECT_EQ(WriteGuarded(page, against, c.cell_index), c.entry);
    }
  }
}

// The change list writes a row's entries one after another, each at the end
// of the last, with room for one more past the end. An entry may overwrite
// the bytes past itself, but never the entries before it.
TEST(WritePositionEntry, EntriesWrittenEachAtTheLastOnesEndJoinUp) {
  struct RunCase {
    const char* name;
    std::vector<std::size_t> cell_indices;
  };
  const std::vector<RunCase> cases = {
      {"ascending through each number of digits",
       {0, 1, 9, 10, 11, 99, 100, 101, 999, 1000, 1001, 9999, 10000, 12798}},
      {"long entries before short ones", {12798, 5, 10000, 0, 4321, 7}},
      {"past the table among entries from it",
       {3, 12799, 4, std::numeric_limits<std::uint64_t>::max(), 5, 100000, 6}},
      {"one row of 255 cells",
       [] {
         std::vector<std::size_t> row;
         for (std::size_t column = 0; column < 255; ++column) {
           row.push_back(256 * 49 + column);
         }
         return row;
       }()},
  };
  GuardedPage page;
  for (const RunCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string expected;
    for (const std::size_t index : c.cell_indices) {
      expected += EntryByReference(index);
    }
    // Exactly the room the entries need and kPositionEntryRoom bytes more,
    // against an unmapped page.
    char* const stream = page.Place(
        std::string(expected.size() + kPositionEntryRoom, '#'), Against::kEnd);
    std::size_t written = 0;
    for (const std::size_t index : c.cell_indices) {
      written += WritePositionEntry(index, stream + written);
    }
    EXPECT_EQ(std::string_view(stream, written), expected);
  }
}

}  // namespace
}  // namespace textreel::internal
