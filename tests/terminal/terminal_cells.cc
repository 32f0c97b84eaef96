// Prints the screen a terminal shows after reading standard input, as
// JSON, for the suite that compares it with a reference emulator:
//
//   terminal_cells COLUMNS ROWS [--piece N] [--resize AT:COLUMNSxROWS]...
//
// The input is fed in pieces of N bytes (all at once by default), and the
// screen is resized before byte AT. Every column of every row is printed,
// the second column of a wide cell as a cell of width 0.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "converter/terminal/terminal.h"
#include "converter/text/text_row.h"
#include "converter/text/utf8.h"

namespace {

using textreel::terminal::Terminal;
namespace text = textreel::text;

struct Resize {
  std::size_t at;
  int columns;
  int rows;
};

// Returns a JSON string with its quotes. The default color gets a word of its own, so it stays
// distinct from any RGB value; 0xff8000 becomes "#ff8000".
std::string Color(std::uint32_t color) {
  if (color == text::kDefaultColor) return "\"default\"";
  char spelled[16];
  std::snprintf(spelled, sizeof spelled, "\"#%06x\"", color);
  return spelled;
}

std::string Quoted(std::string_view characters) {
  std::string out = "\"";
  for (const char byte : characters) {
    const auto code = static_cast<unsigned char>(byte);
    if (byte == '"' || byte == '\\') {
      out += '\\';
      out += byte;
    } else if (code < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", code);
      out += escaped;
    } else {
      out += byte;
    }
  }
  return out + "\"";
}

// `first` leaves out the comma before a row's first cell. The flags are cast to int so that they
// print as a number even if their type is a character type.
void PrintCell(std::string_view characters, int width,
               const text::CellStyle& style, bool first) {
  std::cout << (first ? "" : ",") << "{\"text\":" << Quoted(characters)
            << ",\"width\":" << width << ",\"fg\":" << Color(style.foreground)
            << ",\"bg\":" << Color(style.background)
            << ",\"flags\":" << static_cast<int>(style.flags) << "}";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: terminal_cells COLUMNS ROWS [--piece N] "
                 "[--resize AT:COLUMNSxROWS]...\n";
    return 2;
  }
  Terminal terminal(std::atoi(argv[1]), std::atoi(argv[2]));
  std::size_t piece = 0;
  std::vector<Resize> resizes;
  for (int k = 3; k + 1 < argc; k += 2) {
    const std::string_view option = argv[k];
    if (option == "--piece") {
      piece = static_cast<std::size_t>(std::atol(argv[k + 1]));
    } else if (option == "--resize") {
      Resize resize{};
      // "10:100x30" fills at = 10, columns = 100 and rows = 30; fewer than three numbers ends the
      // run with status 2.
      if (std::sscanf(argv[k + 1], "%zu:%dx%d", &resize.at, &resize.columns,
                      &resize.rows) != 3) {
        return 2;
      }
      resizes.push_back(resize);
    }
  }
  std::string input;
  char buffer[1 << 16];
  for (std::size_t got;
       (got = std::fread(buffer, 1, sizeof buffer, stdin)) > 0;) {
    input.append(buffer, got);
  }
  std::size_t at = 0;
  std::size_t next_resize = 0;
  // Resizes are taken in the order given, and one placed exactly at the input's end runs after the
  // last byte. With 10 bytes, pieces of 4 and a resize at 6, the terminal gets bytes 0-3, then
  // 4-5, then the resize, then 6-9.
  while (at < input.size() || next_resize < resizes.size()) {
    if (next_resize < resizes.size() && resizes[next_resize].at <= at) {
      terminal.Resize(resizes[next_resize].columns, resizes[next_resize].rows);
      ++next_resize;
      continue;
    }
    std::size_t end = input.size();
    if (piece > 0) end = std::min(end, at + piece);
    if (next_resize < resizes.size()) {
      // Cuts the piece short at the next resize, so that no byte from AT onward reaches the
      // terminal at the old size.
      end = std::min(end, resizes[next_resize].at);
    }
    terminal.Feed(std::string_view(input).substr(at, end - at));
    at = end;
  }

  const text::FrameCursor cursor = terminal.cursor();
  std::cout << "{\"columns\":" << terminal.columns()
            << ",\"rows\":" << terminal.rows()
            << ",\"cursor\":{\"row\":" << cursor.row
            << ",\"column\":" << cursor.column
            << ",\"visible\":" << (cursor.visible ? "true" : "false")
            << "},\"alternate\":"
            << (terminal.alternate_screen() ? "true" : "false")
            << ",\"synchronized\":"
            << (terminal.synchronized_update() ? "true" : "false")
            << ",\"lines\":[";
  // A row holds its text, one shape per cell and runs of cells sharing a style, and the three are
  // walked in step: offset counts bytes, in_run counts cells and column counts screen columns.
  text::TextRow row;
  for (int r = 0; r < terminal.rows(); ++r) {
    terminal.ReadRow(r, row);
    std::cout << (r == 0 ? "" : ",") << "[";
    std::size_t offset = 0;
    std::size_t run = 0;
    std::uint32_t in_run = 0;
    int column = 0;
    for (const text::CellShape& shape : row.shapes) {
      // Moving on just before a cell is printed keeps `run` from passing the last run after the
      // final cell. The loop also steps over runs of no cells. With runs of 3 and 2 cells, the
      // fourth cell switches to the second run.
      while (in_run == row.runs[run].cells) {
        ++run;
        in_run = 0;
      }
      // The text has no marks between cells, so each cell's length comes from its code points: one
      // "é" as a single code point takes two bytes.
      const std::size_t bytes = text::CodePointBytes(
          std::string_view(row.text).substr(offset), shape.code_points);
      PrintCell(std::string_view(row.text).substr(offset, bytes), shape.columns,
                row.runs[run].style, column == 0);
      // A wide cell is one shape over two columns, so its second half is printed here while in_run
      // still rises by one.
      if (shape.columns == 2) PrintCell("", 0, row.runs[run].style, false);
      offset += bytes;
      ++in_run;
      column += shape.columns;
    }
    // Fills the columns beyond the row's stored cells with blanks: 5 narrow cells on 80 columns
    // leave 75. In a row with no cells, column is still 0, so the first blank gets no comma.
    for (; column < terminal.columns(); ++column) {
      PrintCell(" ", 1, text::CellStyle{}, column == 0);
    }
    std::cout << "]";
  }
  std::cout << "]}\n";
  return 0;
}
