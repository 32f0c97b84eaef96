#include "bench/frame_files.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace textreel::bench {

namespace {

// The still picture: printable bytes from a small palette, rows of varying
// length (blank tails trimmed, as drawn animations have them), the first row
// as wide as the frame. Backslashes and double quotes appear, so the
// escapes are part of the work.
void BackgroundRow(int row, int columns, std::string& line) {
  static constexpr std::string_view kPalette = " .:-=+*#%@\\\"o~";
  const int length = row == 0 ? columns : columns - (row * 5) % 7;
  line.assign(static_cast<std::size_t>(length), ' ');
  std::uint32_t state = static_cast<std::uint32_t>(row) * 2654435761u + 1;
  for (int column = 0; column < length; ++column) {
    state = state * 1664525u + 1013904223u;
    // Mostly blanks, as in drawn art.
    if ((state >> 28) < 10) continue;
    line[static_cast<std::size_t>(column)] =
        kPalette[(state >> 16) % kPalette.size()];
  }
}

// Sets column `column` of `line` to `byte`, lengthening it with blanks
// where it is shorter.
void Put(std::string& line, int column, char byte) {
  const auto index = static_cast<std::size_t>(column);
  if (line.size() <= index) line.resize(index + 1, ' ');
  line[index] = byte;
}

// A position that runs from 0 to span - 1 and back again.
int Bounce(std::int64_t step, int span) {
  if (span <= 1) return 0;
  const std::int64_t period = 2 * (span - 1);
  const std::int64_t at = step % period;
  return static_cast<int>(at < span ? at : period - at);
}

// Row `row` of frame `frame` (both from 0).
void FrameRow(const FrameFileCase& frame_case,
              const std::vector<std::string>& background, std::int64_t frame,
              int row, std::string& line) {
  const int columns = frame_case.columns;
  const int rows = frame_case.lines_per_frame;
  line = background[static_cast<std::size_t>(row)];

  // The frame counter in the top right corner.
  if (row == 0) {
    char digits[24];
    const int length = std::snprintf(digits, sizeof digits, "%lld",
                                     static_cast<long long>(frame + 1));
    for (int i = 0; i < length; ++i) Put(line, columns - length + i, digits[i]);
  }

  // The figure: two rows of four cells, moving one column a frame and
  // one row every seven frames.
  static constexpr std::string_view kFigure[2] = {"(\"\")", "/\\/\\"};
  if (rows >= 4) {
    const int top = 1 + Bounce(frame / 7, rows - 2);
    const int left = Bounce(frame, columns - 4);
    if (row == top || row == top + 1) {
      const std::string_view cells = kFigure[row - top];
      for (int i = 0; i < 4; ++i) Put(line, left + i, cells[i]);
    }
  }

  if (frame_case.motion == Motion::kMany) {
    Put(line, static_cast<int>((frame + 3 * row) % columns), '#');
  }
}

// Row `row` of the still picture of film scene `scene`: drawn art is
// mostly blank, its lines of any length up to the frame's width.
void FilmBackgroundRow(int scene, int row, std::string& line) {
  static constexpr std::string_view kPalette = ".:-=+*#%@/\\|_()'`o";
  std::uint32_t state =
      static_cast<std::uint32_t>(scene * 131 + row) * 2654435761u + 7;
  state = state * 1664525u + 1013904223u;
  const int length = 4 + static_cast<int>((state >> 8) % 76);
  line.assign(static_cast<std::size_t>(length), ' ');
  for (int column = 0; column < length; ++column) {
    state = state * 1664525u + 1013904223u;
    if ((state >> 28) < 13) continue;
    line[static_cast<std::size_t>(column)] =
        kPalette[(state >> 16) % kPalette.size()];
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
}

// The ticks of film frame `frame`: mostly short, now and then a held
// frame, adding up to kFilmTicks over the film.
int FilmTicks(int frame) {
  static constexpr int kPattern[] = {3, 4, 5, 4, 3, 6, 4, 5, 11, 2};
  if (frame + 1 < kFilmFrames) return kPattern[frame % 10];
  std::int64_t before = 0;
  for (int k = 0; k + 1 < kFilmFrames; ++k) before += kPattern[k % 10];
  return static_cast<int>(kFilmTicks - before);
}

}  // namespace

bool WriteText(const std::string& path, const std::string& text,
               std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  bool ok = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0) ok = false;
  if (!ok) error = std::strerror(errno);
  return ok;
}

bool WriteFilmFile(const std::string& path, std::string& error) {
  std::string text;
  std::string line;
  std::vector<std::string> background(kFilmRows);
  int scene = -1;
  for (int frame = 0; frame < kFilmFrames; ++frame) {
    // A new scene every 20 to 35 frames.
    const int scene_of_frame = frame / 27;
    if (scene_of_frame != scene) {
      scene = scene_of_frame;
      for (int row = 0; row < kFilmRows; ++row) {
        FilmBackgroundRow(scene, row,
                          background[static_cast<std::size_t>(row)]);
      }
    }
    text += std::to_string(FilmTicks(frame));
    text += '\n';
    const FrameFileCase shape{"film", kFilmRows,    kFilmColumns,
                              0,      Motion::kFew, StreamLimits::kLifted,
                              "\n"};
    for (int row = 0; row < kFilmRows; ++row) {
      FrameRow(shape, background, frame, row, line);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      text += line;
      text += '\n';
    }
  }
  return WriteText(path, text, error);
}

namespace {

// A bird: an oval body whose feathers (cells of a small palette) turn
// every frame, a head that bobs round in a circle, an eye and a beak.
void ParrotFrame(int frame, std::string& text) {
  constexpr int kRows = kParrot.rows;
  constexpr int kColumns = kParrot.columns;
  static constexpr std::string_view kFeathers = "%#*+=~-:";
  const double turn = 2 * 3.14159265358979 * frame / kParrot.frames;
  const double head_x = 25 + 4 * std::cos(turn);
  const double head_y = 6 + 2 * std::sin(turn);
  for (int y = 0; y < kRows; ++y) {
    std::string line(kColumns, ' ');
    for (int x = 0; x < kColumns; ++x) {
      const double body =
          std::pow((x - 25) / 14.0, 2) + std::pow((y - 11) / 6.0, 2);
      const double head =
          std::pow((x - head_x) / 8.0, 2) + std::pow((y - head_y) / 4.0, 2);
      if (body <= 1 || head <= 1) {
        line[static_cast<std::size_t>(x)] =
            kFeathers[static_cast<std::size_t>(x + 2 * y + frame) %
                      kFeathers.size()];
      }
    }
    const int eye_x = static_cast<int>(head_x + 3);
    const int eye_y = static_cast<int>(head_y);
    if (y == eye_y) line[static_cast<std::size_t>(eye_x)] = '@';
    if (y == eye_y + 1) {
      line[static_cast<std::size_t>(eye_x + 3)] = '>';
      line[static_cast<std::size_t>(eye_x + 4)] = '>';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    text += line;
    text += '\n';
  }
}

// A ring turning about two axes, each cell shaded by the light it gets, in
// blanks and the shade blocks U+2591, U+2592, U+2593, U+2588.
void DonutFrame(int frame, std::string& text) {
  constexpr int kRows = kDonut.rows;
  constexpr int kColumns = kDonut.columns;
  static constexpr std::string_view kShades[] = {" ", "\u2591", "\u2592",
                                                 "\u2593", "\u2588"};
  std::vector<double> depth(kRows * kColumns, 0);
  std::vector<int> shade(kRows * kColumns, 0);
  const double a = 0.5 + frame * 0.26;
  const double b = 0.3 + frame * 0.13;
  for (double theta = 0; theta < 6.283; theta += 0.07) {
    for (double phi = 0; phi < 6.283; phi += 0.02) {
      const double circle_x = 2 + std::cos(theta);
      const double circle_y = std::sin(theta);
      const double x = circle_x * (std::cos(b) * std::cos(phi) +
                                   std::sin(a) * std::sin(b) * std::sin(phi)) -
                       circle_y * std::cos(a) * std::sin(b);
      const double y = circle_x * (std::sin(b) * std::cos(phi) -
                                   std::sin(a) * std::cos(b) * std::sin(phi)) +
                       circle_y * std::cos(a) * std::cos(b);
      const double z =
          5 + std::cos(a) * circle_x * std::sin(phi) + circle_y * std::sin(a);
      const double inverse_z = 1 / z;
      const int column = static_cast<int>(kColumns / 2 + 26 * inverse_z * x);
      const int row = static_cast<int>(kRows / 2 - 12 * inverse_z * y);
      const double light =
          std::cos(phi) * std::cos(theta) * std::sin(b) -
          std::cos(a) * std::cos(theta) * std::sin(phi) -
          std::sin(a) * std::sin(theta) +
          std::cos(b) * (std::cos(a) * std::sin(theta) -
                         std::cos(theta) * std::sin(a) * std::sin(phi));
      if (row < 0 || row >= kRows || column < 0 || column >= kColumns) continue;
      const std::size_t at = static_cast<std::size_t>(row * kColumns + column);
      if (inverse_z > depth[at]) {
        depth[at] = inverse_z;
        shade[at] = 1 + std::clamp(static_cast<int>((light + 1.5) * 1.4), 0, 3);
      }
    }
  }
  for (int row = 0; row < kRows; ++row) {
    std::string line;
    int last = -1;
    for (int column = 0; column < kColumns; ++column) {
      if (shade[static_cast<std::size_t>(row * kColumns + column)] > 0)
        last = column;
    }
    for (int column = 0; column <= last; ++column) {
      line += kShades[shade[static_cast<std::size_t>(row * kColumns + column)]];
    }
    text += line;
    text += '\n';
  }
}

}  // namespace

bool WriteSmallAnimation(const SmallAnimation& animation,
                         const std::string& path, std::string& error) {
  std::string text;
  for (int frame = 0; frame < animation.frames; ++frame) {
    if (animation.name == kParrot.name) {
      ParrotFrame(frame, text);
    } else {
      DonutFrame(frame, text);
    }
  }
  return WriteText(path, text, error);
}

bool WriteFrameFile(const FrameFileCase& frame_case, const std::string& path,
                    std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  std::vector<std::string> background(
      static_cast<std::size_t>(frame_case.lines_per_frame));
  for (int row = 0; row < frame_case.lines_per_frame; ++row) {
    BackgroundRow(row, frame_case.columns,
                  background[static_cast<std::size_t>(row)]);
  }

  std::string chunk;
  std::string line;
  bool ok = true;
  for (std::int64_t i = 0; i < frame_case.lines && ok; ++i) {
    FrameRow(frame_case, background, i / frame_case.lines_per_frame,
             static_cast<int>(i % frame_case.lines_per_frame), line);
    chunk += line;
    chunk += frame_case.line_end;
    if (chunk.size() >= (1u << 20) || i + 1 == frame_case.lines) {
      ok = std::fwrite(chunk.data(), 1, chunk.size(), file) == chunk.size();
      chunk.clear();
    }
  }
  if (std::fclose(file) != 0) ok = false;
  if (!ok) error = std::strerror(errno);
  return ok;
}

namespace {

constexpr int kScreenRows = 25;
constexpr int kScreenColumns = 80;
constexpr int kScreenFrames = 1000000 / kScreenRows;

// Writes kScreenFrames frames of kScreenRows lines to `path`, each line
// made by `line(frame, row, text)` appending its kScreenColumns bytes to
// `text`, in writes of about a megabyte.
template <typename Line>
bool WriteScreenFrames(const std::string& path, Line&& line) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::string text;
  bool written = true;
  for (int frame = 0; frame < kScreenFrames && written; ++frame) {
    for (int row = 0; row < kScreenRows; ++row) {
      line(frame, row, text);
      text += '\n';
    }
    if (text.size() > (1 << 20) || frame + 1 == kScreenFrames) {
      written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
      text.clear();
    }
  }
  return std::fclose(file) == 0 && written;
}

}  // namespace

bool WriteBusyFile(const std::string& path) {
  return WriteScreenFrames(path, [](int frame, int row, std::string& text) {
    const int upper = 2 * (frame % 41);
    for (int column = 0; column < kScreenColumns; ++column) {
      const char letter = static_cast<char>('a' + (column + row) % 26);
      text += column < upper ? static_cast<char>(letter - 'a' + 'A') : letter;
    }
  });
}

bool WriteNewRowsFile(const std::string& path) {
  // A fixed generator, so that every run writes the same bytes.
  std::uint64_t state = 0x9E3779B97F4A7C15u;
  const auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
  };
  std::string screen(kScreenRows * kScreenColumns, ' ');
  for (char& cell : screen) cell = static_cast<char>('a' + next() % 26);
  return WriteScreenFrames(path, [&](int, int row, std::string& text) {
    for (int change = 0; change < 2; ++change) {
      screen[row * kScreenColumns + next() % kScreenColumns] =
          static_cast<char>('a' + next() % 26);
    }
    text.append(screen, row * kScreenColumns, kScreenColumns);
  });
}

bool WriteManyColoursFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  std::string text;
  char cell[32];
  for (int colour = 0; colour < kManyColours; ++colour) {
    const int length =
        std::snprintf(cell, sizeof cell, "\x1b[38;2;%d;%d;%dmx", colour >> 16,
                      (colour >> 8) & 0xFF, colour & 0xFF);
    text.append(cell, static_cast<std::size_t>(length));
    if (colour % 20 == 19) text += "\x1b[0m\n";
  }
  const bool written =
      std::fwrite(text.data(), 1, text.size(), file) == text.size();
  return std::fclose(file) == 0 && written;
}

std::vector<FloorFile> WriteFloorFiles(const std::string& folder) {
  std::vector<FloorFile> files = {{"case 3", folder + "/case3.txt"},
                                  {"busy", folder + "/busy.txt"},
                                  {"new rows", folder + "/new-rows.txt"}};
  std::string error;
  if (!WriteFrameFile(kCases[2], files[0].path, error) ||
      !WriteBusyFile(files[1].path) || !WriteNewRowsFile(files[2].path)) {
    files.clear();
  }
  return files;
}

}  // namespace textreel::bench
