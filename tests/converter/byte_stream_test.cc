// The change streams' storage as it grows from a few bytes to mapped pages
// and on: every byte stays where it was written, whichever way it went in.

#include "converter/internal/byte_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>

namespace textreel::internal {
namespace {

TEST(ByteStream, KeepsItsBytesAsItGrowsIntoMappedPagesAndOn) {
  ByteStream stream;
  std::string expected;
  stream.Assign('\xA7');
  expected += '\xA7';
  // Pushed, appended, copied from earlier in the stream and written in
  // place, up to eight times the size from which the storage is mapped.
  for (std::size_t round = 0; stream.size() < 8 * ByteStream::kMappedFrom;
       ++round) {
    const char byte = static_cast<char>('a' + round % 26);
    stream.Push(byte);
    expected += byte;
    const std::string run(1 + round % 300, static_cast<char>('A' + round % 26));
    stream.Append(run.data(), run.size());
    expected += run;
    const std::size_t from = (round * 7919) % expected.size();
    const std::size_t count =
        std::min<std::size_t>(500, expected.size() - from);
    stream.AppendEarlierBytes(from, count);
    expected += expected.substr(from, count);
    char* room = stream.Room(3);
    room[0] = ',';
    room[1] = static_cast<char>('0' + round % 10);
    room[2] = ';';
    stream.Advance(3);
    expected += std::string{',', static_cast<char>('0' + round % 10), ';'};
  }
  ASSERT_EQ(stream.size(), expected.size());
  EXPECT_TRUE(stream.view() == expected);
  // Cut back below the mapped size, it grows again from there.
  stream.Truncate(100);
  stream.Append("xyz", 3);
  EXPECT_EQ(stream.view(), expected.substr(0, 100) + "xyz");
}

}  // namespace
}  // namespace textreel::internal
