// The reel's JSON where a reel has cursors and chapters, which no frame
// file gives yet: the text is read back by Python's json module (run as
// python3), and what it reads is checked against the reel given. The
// frames' cells are checked the same way, from frame files, by the Node
// suite in tests/json.

#include "converter/json/reel_json.h"

#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/converter/reel_fixtures.h"

namespace textreel::json {
namespace {

using text::CursorShape;
using text::FrameCursor;
using textreel::testing::Plain;
using textreel::testing::Reel;

// Prints, for the JSON in the file named first, one line a frame's cursor
// (or "none") and one a chapter, in a form of its own.
constexpr const char* kReader = R"(
import json, sys
reel = json.load(open(sys.argv[1], encoding='utf-8'))
for frame in reel['frames']:
    c = frame.get('cursor')
    print('none' if c is None else 'cursor %d %d %s %s %s' % (
        c['row'], c['column'], c['visible'], c['shape'], c['blinking']))
for chapter in reel['chapters']:
    print('chapter %d %d %s' % (chapter['frame'], chapter['start'],
                                json.dumps(chapter['label'])))
)";

// What kReader prints for `json`.
std::string ReadBack(const std::string& json) {
  char folder[] = "/tmp/reel-json-XXXXXX";
  EXPECT_NE(::mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/reel.json";
  const std::string script = std::string(folder) + "/read.py";
  std::ofstream(path, std::ios::binary) << json;
  std::ofstream(script, std::ios::binary) << kReader;
  const std::string command = "python3 " + script + " " + path;
  std::string printed;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
      printed.append(buffer, got);
    }
    EXPECT_EQ(::pclose(pipe), 0) << command;
  }
  std::remove(path.c_str());
  std::remove(script.c_str());
  ::rmdir(folder);
  return printed;
}

TEST(ReelJson, WritesEachFramesCursorAndTheChaptersWithTheirStarts) {
  text::TextReel reel =
      Reel({Plain("ab"), Plain("xyz")}, 2, {1, 2, 2, 1, 0, 2}, {1, 2, 3});
  reel.cursors = {
      FrameCursor{0, 0, true, CursorShape::kBlock, false},
      FrameCursor{3, 1, false, CursorShape::kBar, true},
      FrameCursor{2, 0, true, CursorShape::kUnderline, false},
  };
  reel.chapters = {{0, ""}, {2, "the \"end\" \\ \xE5\xAD\x97"}, {9, "past"}};
  text::PlayOptions options;
  options.tick = 50;
  EXPECT_EQ(ReadBack(ReelJsonText(reel, options)),
            "cursor 0 0 True block False\n"
            "cursor 1 3 False bar True\n"
            "cursor 0 2 True underline False\n"
            "chapter 0 0 \"\"\n"
            "chapter 2 150 \"the \\\"end\\\" \\\\ \\u5b57\"\n");
}

TEST(ReelJson, LeavesTheCursorOutWhereTheReelHasNone) {
  text::TextReel reel = Reel({Plain("ab")}, 1, {1, 1}, {1, 1});
  EXPECT_EQ(ReadBack(ReelJsonText(reel, text::PlayOptions{})), "none\nnone\n");
}

}  // namespace
}  // namespace textreel::json
