// SameBytes, ForEachDifference and CopyBytes on their own: each must give
// what memcmp or a byte-by-byte loop gives, at every length around the
// sixteen-byte steps and with a difference in every place, and must touch
// no byte outside the ranges it is given.

#include "converter/internal/byte_compare.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "tests/converter/guard_pages.h"
#include "tests/converter/test_support.h"

namespace textreel::internal {
namespace {

using textreel::testing::Against;
using textreel::testing::AgainstName;
using textreel::testing::Bytes;
using textreel::testing::GuardedPage;

// The places where a[i] != b[i], found one byte at a time.
std::vector<std::size_t> DifferencesByteByByte(std::string_view a,
                                               std::string_view b) {
  std::vector<std::size_t> places;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) places.push_back(i);
  }
  return places;
}

std::vector<std::size_t> DifferencesFound(const char* a, const char* b,
                                          std::size_t count) {
  std::vector<std::size_t> places;
  ForEachDifference(a, b, count, [&](std::size_t i) { places.push_back(i); });
  return places;
}

// Bytes of every kind in a fixed order: letters, NUL, control bytes and
// bytes with the high bit set, so that no lane sees only one value.
std::string MixedBytes(std::size_t size) {
  std::string bytes;
  for (std::size_t i = 0; i < size; ++i) {
    bytes += static_cast<char>((i * 97 + 13) % 256);
  }
  return bytes;
}

// `bytes` with the byte at each of `places` changed.
std::string ChangedAt(std::string bytes,
                      const std::vector<std::size_t>& places) {
  for (const std::size_t place : places) {
    bytes[place] = static_cast<char>(bytes[place] ^ 0x5A);
  }
  return bytes;
}

struct CompareCase {
  const char* name;
  std::string a;
  std::string b;
};

const std::vector<CompareCase>& CompareCases() {
  static const std::vector<CompareCase> cases = {
      {"empty ranges", "", ""},
      {"one byte, equal", "a", "a"},
      {"one byte, different", "a", "b"},
      {"15 bytes, equal", MixedBytes(15), MixedBytes(15)},
      {"15 bytes, the last differs", MixedBytes(15),
       ChangedAt(MixedBytes(15), {14})},
      {"16 bytes, equal", MixedBytes(16), MixedBytes(16)},
      {"16 bytes, the first differs", MixedBytes(16),
       ChangedAt(MixedBytes(16), {0})},
      {"16 bytes, the last differs", MixedBytes(16),
       ChangedAt(MixedBytes(16), {15})},
      {"17 bytes, equal", MixedBytes(17), MixedBytes(17)},
      {"17 bytes, the last differs (alone past the first block)",
       MixedBytes(17), ChangedAt(MixedBytes(17), {16})},
      {"17 bytes, the first differs", MixedBytes(17),
       ChangedAt(MixedBytes(17), {0})},
      {"31 bytes, equal", MixedBytes(31), MixedBytes(31)},
      {"31 bytes, byte 15 differs (covered by both blocks' loads)",
       MixedBytes(31), ChangedAt(MixedBytes(31), {15})},
      {"32 bytes, equal", MixedBytes(32), MixedBytes(32)},
      {"32 bytes, the middle of the second block differs", MixedBytes(32),
       ChangedAt(MixedBytes(32), {23})},
      {"33 bytes, equal", MixedBytes(33), MixedBytes(33)},
      {"33 bytes, the last differs", MixedBytes(33),
       ChangedAt(MixedBytes(33), {32})},
      {"33 bytes, byte 16 differs (the first of the second block)",
       MixedBytes(33), ChangedAt(MixedBytes(33), {16})},
      {"100 bytes, the middle of a later block differs", MixedBytes(100),
       ChangedAt(MixedBytes(100), {71})},
      {"100 bytes, several differences in one block and across blocks",
       MixedBytes(100), ChangedAt(MixedBytes(100), {3, 4, 15, 16, 50, 99})},
      {"100 bytes, every byte differs", MixedBytes(100),
       ChangedAt(MixedBytes(100),
                 [] {
                   std::vector<std::size_t> all;
                   for (std::size_t i = 0; i < 100; ++i) all.push_back(i);
                   return all;
                 }())},
      {"only the high bit differs", std::string(40, 'A'),
       std::string(20, 'A') + "\xC1" + std::string(19, 'A')},
      {"NUL against a high byte", Bytes("abc\0defghijklmnopq"),
       Bytes("abc\xFF"
             "defghijklmnopq")},
      {"NUL bytes are compared, not taken for an end",
       Bytes("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0x"),
       Bytes("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0y")},
  };
  return cases;
}

TEST(SameBytes, AgreesWithMemcmp) {
  for (const CompareCase& c : CompareCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.a.size(), c.b.size());
    const bool expected = std::memcmp(c.a.data(), c.b.data(), c.a.size()) == 0;
    EXPECT_EQ(SameBytes(c.a.data(), c.b.data(), c.a.size()), expected);
    EXPECT_EQ(SameBytes(c.b.data(), c.a.data(), c.a.size()), expected)
        << "with the ranges swapped";
  }
}

TEST(ForEachDifference, VisitsEachDifferingPlaceOnceInAscendingOrder) {
  for (const CompareCase& c : CompareCases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DifferencesFound(c.a.data(), c.b.data(), c.a.size()),
              DifferencesByteByByte(c.a, c.b));
  }
}

// One differing byte in every place of every length up to five blocks and
// a bit, so that it falls in every lane of the first, a middle and the last
// (overlapping) block.
TEST(SameBytesAndForEachDifference, FindOneDifferenceInEveryPlace) {
  for (std::size_t length = 0; length <= 83; ++length) {
    const std::string a = MixedBytes(length);
    ASSERT_TRUE(SameBytes(a.data(), MixedBytes(length).data(), length))
        << "equal ranges of " << length << " bytes";
    for (std::size_t place = 0; place < length; ++place) {
      const std::string b = ChangedAt(a, {place});
      ASSERT_FALSE(SameBytes(a.data(), b.data(), length))
          << length << " bytes, byte " << place << " differs";
      ASSERT_EQ(DifferencesFound(a.data(), b.data(), length),
                std::vector<std::size_t>{place})
          << length << " bytes, byte " << place << " differs";
    }
  }
}

// An empty string_view may have no storage at all; memcmp must not see its
// null pointer.
TEST(SameBytes, EmptyRangesWithoutStorageAreEqual) {
  EXPECT_TRUE(SameBytes(nullptr, nullptr, 0));
  EXPECT_TRUE(SameBytes("a", nullptr, 0));
  EXPECT_TRUE(DifferencesFound(nullptr, nullptr, 0).empty());
  CopyBytes(nullptr, nullptr, 0);
}

// Lengths around the sixteen-byte steps, for the guard page tests.
constexpr std::size_t kGuardedLengths[] = {0,  1,   2,   15,  16, 17, 31,
                                           32, 33,  47,  48,  49, 63, 64,
                                           65, 100, 255, 256, 257};

constexpr Against kPlaces[] = {Against::kEnd, Against::kStart};

// Both ranges against an unmapped page, on the same side or on opposite
// sides: a load of a block that reaches past either range faults.
TEST(SameBytesAndForEachDifference, ReadNothingOutsideEitherRange) {
  GuardedPage page_a;
  GuardedPage page_b;
  for (const Against place_a : kPlaces) {
    for (const Against place_b : kPlaces) {
      SCOPED_TRACE(std::string("a ") + AgainstName(place_a) + ", b " +
                   AgainstName(place_b));
      for (const std::size_t length : kGuardedLengths) {
        SCOPED_TRACE(::testing::Message() << length << " bytes");
        const std::string bytes = MixedBytes(length);
        const char* a = page_a.Place(bytes, place_a);
        const char* b = page_b.Place(bytes, place_b);
        EXPECT_TRUE(SameBytes(a, b, length));
        EXPECT_TRUE(DifferencesFound(a, b, length).empty());
        if (length == 0) continue;
        // The first and the last byte differ (one byte when they are one).
        const std::vector<std::size_t> ends =
            length == 1 ? std::vector<std::size_t>{0}
                        : std::vector<std::size_t>{0, length - 1};
        b = page_b.Place(ChangedAt(bytes, ends), place_b);
        EXPECT_FALSE(SameBytes(a, b, length));
        EXPECT_EQ(DifferencesFound(a, b, length),
                  DifferencesByteByByte(std::string_view(a, length),
                                        std::string_view(b, length)));
      }
    }
  }
}

TEST(CopyBytes, CopiesExactlyTheRangeAndWritesNothingAroundIt) {
  constexpr std::size_t kMargin = 40;
  for (std::size_t length = 0; length <= 83; ++length) {
    SCOPED_TRACE(::testing::Message() << length << " bytes");
    const std::string from = MixedBytes(length);
    std::string to(kMargin + length + kMargin, '#');
    CopyBytes(to.data() + kMargin, from.data(), length);
    EXPECT_EQ(to, std::string(kMargin, '#') + from + std::string(kMargin, '#'));
  }
}

// Source and destination each against an unmapped page: a block read or
// written past either end, or before either start, faults.
TEST(CopyBytes, ReadsAndWritesNothingOutsideEitherRange) {
  GuardedPage from_page;
  GuardedPage to_page;
  for (const Against from_place : kPlaces) {
    for (const Against to_place : kPlaces) {
      SCOPED_TRACE(std::string("from ") + AgainstName(from_place) + ", to " +
                   AgainstName(to_place));
      for (const std::size_t length : kGuardedLengths) {
        SCOPED_TRACE(::testing::Message() << length << " bytes");
        const std::string bytes = MixedBytes(length);
        const char* from = from_page.Place(bytes, from_place);
        char* to = to_page.Place(std::string(length, '#'), to_place);
        CopyBytes(to, from, length);
        EXPECT_EQ(std::string_view(to, length), bytes);
      }
    }
  }
}

}  // namespace
}  // namespace textreel::internal
