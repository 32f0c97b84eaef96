// The frame files the benchmark converts, made on the spot.
//
// Each FrameFileCase describes an animation by its shape (lines per frame,
// columns, lines) and by how much changes from frame to frame;
// WriteFrameFile writes it out, so no large file lives in the repository.
// The same case always gives the same bytes.

#ifndef TEXTREEL_BENCH_FRAME_FILES_H_
#define TEXTREEL_BENCH_FRAME_FILES_H_

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "converter/settings.h"

namespace textreel::bench {

// How many cells change from one frame to the next.
enum class Motion {
  // A small figure moving across a still picture, and a frame counter.
  kFew,
  // The same, and one cell moving along every row.
  kMany,
};

struct FrameFileCase {
  std::string_view name;
  int lines_per_frame;
  int columns;
  std::int64_t lines;
  Motion motion;
  StreamLimits limits;
  std::string_view line_end;
};

// 1: a typical animation, 200 frames of 25 lines and 80 columns.
// 2: the largest within the capped limits: 50 lines of 100 columns, as many
//    frames as 32767 lines hold, many changes per frame.
// 3: a large file with the limits lifted: 1,000,000 lines, 25 per frame,
//    80 columns.
inline constexpr FrameFileCase kCases[] = {
    {"typical", 25, 80, 200 * 25, Motion::kFew, StreamLimits::kCapped, "\n"},
    {"largest-capped", 50, 100, 32767 / 50 * 50, Motion::kMany,
     StreamLimits::kCapped, "\r\n"},
    {"large-lifted", 25, 80, 1000000, Motion::kFew, StreamLimits::kLifted,
     "\n"},
};

// Writes `text` to the file at `path`; on failure returns false with the
// system's reason in `error`.
bool WriteText(const std::string& path, const std::string& text,
               std::string& error);

// Writes the frame file of `frame_case` to `path`. On failure returns false
// with the system's reason in `error`.
bool WriteFrameFile(const FrameFileCase& frame_case, const std::string& path,
                    std::string& error);

// The film: a stand-in for a long ASCII film with count lines, 3411 frames
// of 13 rows and 132 columns shown for 16034 ticks in all, in scenes of a
// few dozen frames, each a still picture with a figure moving across it.
inline constexpr int kFilmFrames = 3411;
inline constexpr int kFilmRows = 13;
inline constexpr int kFilmColumns = 132;
inline constexpr std::int64_t kFilmTicks = 16034;
bool WriteFilmFile(const std::string& path, std::string& error);

// Two small animations of the kinds people put in a README: a parrot of
// ASCII art, 10 frames of 18 x 50 in which most of the bird's cells change
// every frame, and a turning donut of UTF-8 shade blocks, 12 frames of
// 23 x 45. Every frame is `rows` lines.
struct SmallAnimation {
  std::string_view name;
  int frames;
  int rows;
  int columns;
};
inline constexpr SmallAnimation kParrot = {"parrot", 10, 18, 50};
inline constexpr SmallAnimation kDonut = {"donut", 12, 23, 45};
bool WriteSmallAnimation(const SmallAnimation& animation,
                         const std::string& path, std::string& error);

// Two files of 1,000,000 lines of 80 columns, 25 a frame, for the floor
// benchmark. The busy file: each frame two more cells of every row turn
// from lower case to upper case, all of them turning back after 40 frames,
// so that a frame changes two cells of every row from the one before it and
// ever more from the first. The file of new rows: random letters, two
// random cells of every row changing each frame, so that nearly every row
// of every frame is one the file has not held before.
bool WriteBusyFile(const std::string& path);
bool WriteNewRowsFile(const std::string& path);

// A file of many colours: 400,000 cells of one letter, each in a
// foreground colour of its own (24-bit SGR), 20 a line and 25 lines a
// frame, for the time of style tables that grow with the colours.
inline constexpr int kManyColours = 400000;
bool WriteManyColoursFile(const std::string& path);

// The floor benchmark's three files written into `folder`: case 3, the busy
// file and the file of new rows, each with its name in the tables. Empty
// when one cannot be written.
struct FloorFile {
  std::string name;
  std::string path;
};
std::vector<FloorFile> WriteFloorFiles(const std::string& folder);

}  // namespace textreel::bench

#endif  // TEXTREEL_BENCH_FRAME_FILES_H_
