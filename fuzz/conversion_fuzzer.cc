// The fuzz target: one whole conversion per input, and the page's
// invariants checked after it.
//
// Byte 0 of an input chooses LinesPerFrame (1 to 50); byte 1 chooses the
// EncodingMode (bit 0), whether the stream limits are lifted (bit 1) and the
// road the bytes take (bits 2-3: memory, memory in small reads, memory in
// reads of odd sizes, or real files in a temporary folder; bits 4-6 pick the
// read size or, for real files, whether the page replaces the frame file).
// When byte 0 is 200 or more, the next byte chooses the framing: a count
// line (bit 0), frames between separator lines "%" (bit 1), header lines
// (bits 2-3: 0 to 3), the first frame (bits 4-5: 1 to 4) and the last
// (bits 6-7: all, the first, the first + 2, the first + 5). With bit 7 of
// byte 1 set, the frame file changes after the survey pass, as a file
// being rewritten does: the next byte then says where it is cut and
// whether the survey or the later passes see the shorter part. The rest is
// the frame file. A broken invariant prints what broke and aborts, which
// both libFuzzer and the corpus replay runner report.
//
// Besides the page's own shape, the check reads the frame file with an
// independent line splitter and plays the page's streams the way the page's
// script does, tick by tick, so an encoding fault shows as a wrong frame.

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "converter/byte_io.h"
#include "converter/classic/change_list.h"
#include "converter/classic/page_writer.h"
#include "converter/conversion.h"
#include "converter/conversion_run.h"
#include "converter/file_io.h"
#include "converter/settings.h"

namespace textreel {
namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "conversion check failed: %s\n", what);
  std::abort();
}

void Check(bool condition, const char* what) {
  if (!condition) Fail(what);
}

// Serves the bytes in reads of at most `chunk` bytes, so that the reader's
// refills fall inside line ends, long lines and the end-of-data byte. From
// the first Rewind on it can serve other bytes, as a file rewritten between
// two passes.
class ChunkedSource : public ByteSource {
 public:
  ChunkedSource(std::string_view bytes, std::size_t chunk)
      : bytes_(bytes), later_bytes_(bytes), chunk_(chunk) {}
  ChunkedSource(std::string_view bytes, std::string_view later_bytes,
                std::size_t chunk)
      : bytes_(bytes), later_bytes_(later_bytes), chunk_(chunk) {}

  Status Open(std::string_view) override {
    position_ = 0;
    return Status();
  }
  ReadResult Read(char* buffer, std::size_t capacity) override {
    const std::size_t count =
        std::min({capacity, chunk_, bytes_.size() - position_});
    std::memcpy(buffer, bytes_.data() + position_, count);
    position_ += count;
    return {count, 0};
  }
  Status Rewind() override {
    position_ = 0;
    bytes_ = later_bytes_;
    return Status();
  }
  void Close() override { position_ = 0; }

 private:
  std::string_view bytes_;
  std::string_view later_bytes_;
  std::size_t chunk_;
  std::size_t position_ = 0;
};

// Real system calls, except that fsync does nothing: the fuzzer writes
// thousands of pages a second, and the fault tests cover fsync itself.
class NoSyncCalls : public SystemCalls {
 public:
  int Sync(int) override { return 0; }
};

enum class Road { kMemory, kSmallReads, kOddReads, kRealFiles };

struct Choices {
  // The lines per frame and the framing; the mode and the limits below.
  ConversionSettings settings;
  EncodingMode mode = EncodingMode::kDelta;
  StreamLimits limits = StreamLimits::kCapped;
  Road road = Road::kMemory;
  std::size_t chunk = 0;
  bool page_replaces_frame_file = false;
  bool changes_between_passes = false;
};

Choices ReadChoices(std::uint8_t lines_byte, std::uint8_t flags) {
  constexpr std::array<std::size_t, 8> kSmallReads = {1, 2, 3, 4, 5, 7, 8, 16};
  constexpr std::array<std::size_t, 8> kOddReads = {31,  255,  256,  257,
                                                    511, 1000, 4095, 65537};
  Choices choices;
  choices.settings.lines_per_frame = 1 + lines_byte % 50;
  choices.mode = (flags & 1) ? EncodingMode::kKeyFrame : EncodingMode::kDelta;
  choices.limits = (flags & 2) ? StreamLimits::kLifted : StreamLimits::kCapped;
  choices.road = static_cast<Road>((flags >> 2) & 3);
  const std::size_t pick = (flags >> 4) & 7;
  if (choices.road == Road::kSmallReads) choices.chunk = kSmallReads[pick];
  if (choices.road == Road::kOddReads) choices.chunk = kOddReads[pick];
  choices.page_replaces_frame_file = (pick & 1) != 0;
  choices.changes_between_passes = (flags & 0x80) != 0;
  if (choices.changes_between_passes && choices.chunk == 0) {
    choices.chunk = std::size_t(-1);
  }
  return choices;
}

void ReadFraming(std::uint8_t framing, ConversionSettings& settings) {
  settings.count_line = (framing & 1) != 0 && settings.lines_per_frame > 1;
  if (framing & 2) {
    settings.separated = true;
    settings.separator.Assign("%");
    settings.count_line = (framing & 1) != 0;
  }
  settings.skip_lines = (framing >> 2) & 3;
  settings.first_frame = 1 + ((framing >> 4) & 3);
  constexpr std::array<std::int64_t, 4> kLast = {-1, 0, 2, 5};
  const std::int64_t last = kLast[(framing >> 6) & 3];
  settings.last_frame =
      last < 0 ? ConversionSettings::kLastFrame : settings.first_frame + last;
}

// The converter's storage, made once and reused by every input, as the
// desktop programs reuse theirs.
ConversionStorage& Storage() {
  static ConversionStorage* storage = new ConversionStorage;
  return *storage;
}

struct Converted {
  RunResult run;
  std::string position_stream;
  std::string character_stream;
  std::string page;
};

// One whole conversion through the use case the programs call.
Converted ConvertThrough(ByteSource& source, std::string_view frame_path,
                         ByteSink& sink, std::string_view page_path,
                         const Choices& choices) {
  ConversionStorage& storage = Storage();
  ConversionSettings settings = choices.settings;
  settings.mode = choices.mode;
  settings.limits = choices.limits;
  FixedPageChoice page(page_path);
  const ConversionResult result =
      ConvertFrameFile(storage, {source, sink}, frame_path, settings, page);
  Converted out;
  out.run = result.run;
  // Frames too tall for the page are refused; CheckConversion knows when.
  if (!out.run.status.ok()) return out;
  Check(result.status.ok() && result.page_written, "writing the page failed");
  out.position_stream = storage.change_list.position_stream();
  out.character_stream = storage.change_list.character_stream();
  return out;
}

// Converts `frame_file`, which reads as `later_file` from the encoding pass
// on, in memory.
Converted ConvertInMemory(std::string_view frame_file,
                          std::string_view later_file, const Choices& choices) {
  MemoryByteSink sink;
  Converted out;
  if (choices.changes_between_passes) {
    ChunkedSource source(frame_file, later_file, choices.chunk);
    out = ConvertThrough(source, "frames.txt", sink, "page.htm", choices);
  } else if (choices.road == Road::kSmallReads ||
             choices.road == Road::kOddReads) {
    ChunkedSource source(frame_file, choices.chunk);
    out = ConvertThrough(source, "frames.txt", sink, "page.htm", choices);
  } else {
    MemoryByteSource source(frame_file);
    out = ConvertThrough(source, "frames.txt", sink, "page.htm", choices);
  }
  out.page = sink.page();
  return out;
}

// A folder of our own for the real-file road, removed when the process ends.
const std::string& Folder() {
  static const std::string* folder = [] {
    const char* base = std::getenv("TMPDIR");
    std::string path = std::string(base != nullptr && *base ? base : "/tmp") +
                       "/textreel-fuzz.XXXXXX";
    if (::mkdtemp(path.data()) == nullptr)
      Fail("cannot make a temporary folder");
    auto* kept = new std::string(path);
    std::atexit([] {
      ::unlink((Folder() + "/frames.txt").c_str());
      ::unlink((Folder() + "/page.htm").c_str());
      ::rmdir(Folder().c_str());
    });
    return kept;
  }();
  return *folder;
}

std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  Check(dir != nullptr, "cannot list the temporary folder");
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  ::closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadWholeFile(const std::string& path) {
  std::string bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  Check(file != nullptr, "cannot open the written page");
  char buffer[65536];
  std::size_t count;
  while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    bytes.append(buffer, count);
  }
  std::fclose(file);
  return bytes;
}

Converted ConvertOnDisk(std::string_view frame_file, const Choices& choices) {
  const std::string frame_path = Folder() + "/frames.txt";
  const std::string page_path =
      choices.page_replaces_frame_file ? frame_path : Folder() + "/page.htm";
  ::unlink((Folder() + "/page.htm").c_str());
  std::FILE* file = std::fopen(frame_path.c_str(), "wb");
  Check(file != nullptr, "cannot write the frame file");
  Check(std::fwrite(frame_file.data(), 1, frame_file.size(), file) ==
            frame_file.size(),
        "cannot write the frame file");
  std::fclose(file);

  NoSyncCalls calls;
  FileByteSource source(calls);
  AtomicFileSink sink(calls);
  Converted out = ConvertThrough(source, frame_path, sink, page_path, choices);
  out.page = ReadWholeFile(page_path);
  const std::vector<std::string> expected =
      choices.page_replaces_frame_file
          ? std::vector<std::string>{"frames.txt"}
          : std::vector<std::string>{"frames.txt", "page.htm"};
  Check(FolderEntries(Folder()) == expected,
        "the folder holds other files than the frame file and the page");
  return out;
}

// ---------------------------------------------------------------------------
// The frame file as its line rules read it, written independently of the
// converter's reader.

std::vector<std::string> SplitLines(std::string_view bytes) {
  const std::size_t end_of_data = std::min(bytes.find('\x1A'), bytes.size());
  const std::string_view data = bytes.substr(0, end_of_data);
  std::vector<std::string> lines;
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t stop = i;
    while (stop < data.size() && data[stop] != '\r' && data[stop] != '\n') {
      ++stop;
    }
    lines.emplace_back(data.substr(i, std::min<std::size_t>(stop - i, 255)));
    i = stop;
    if (i < data.size() && data[i] == '\r') {
      ++i;
      if (i < data.size() && data[i] == '\n') ++i;
    } else if (i < data.size()) {
      ++i;  // a line feed alone
    }
  }
  return lines;
}

// The ticks a count line stands for: digits with blanks or tabs around
// them, more than 0; anything else stands for 1. At most 10000.
int CountLineTicks(const std::string& line) {
  const std::size_t begin = line.find_first_not_of(" \t");
  if (begin == std::string::npos) return 1;
  const std::size_t end = line.find_last_not_of(" \t") + 1;
  std::int64_t value = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (line[i] < '0' || line[i] > '9') return 1;
    value = std::min<std::int64_t>(value * 10 + (line[i] - '0'), 1000000);
  }
  return value == 0 ? 1
                    : static_cast<int>(std::min<std::int64_t>(value, 10000));
}

// The frames of the file as the framing makes them, worked out from its
// lines alone.
struct ExpectedReel {
  std::vector<std::vector<std::string>> frames;  // rows, unpadded
  std::vector<int> ticks;
  // The rows of the page's first frame: those of the first frame in the
  // range, whole or not; none when there is none. A whole frame without
  // rows is blank; otherwise a first frame without rows shows "DDD".
  std::vector<std::string> first_rows;
  bool first_frame_blank = false;
  std::size_t width = 0;
  int height = 1;
  std::int64_t total_ticks = 0;
};

ExpectedReel FrameTheLines(const std::vector<std::string>& all_lines,
                           const ConversionSettings& settings) {
  ExpectedReel reel;
  const std::size_t skip = std::min<std::size_t>(
      static_cast<std::size_t>(settings.skip_lines), all_lines.size());
  const std::vector<std::string> lines(all_lines.begin() + skip,
                                       all_lines.end());
  // Groups of lines, count line included; `whole` says whether a group is
  // a frame or the incomplete rest.
  std::vector<std::vector<std::string>> groups;
  std::vector<bool> whole;
  if (settings.separated) {
    std::vector<std::string> group;
    bool open = false;
    for (const std::string& line : lines) {
      if (line == settings.separator.view()) {
        groups.push_back(group);
        whole.push_back(true);
        group.clear();
        open = false;
      } else {
        group.push_back(line);
        open = true;
      }
    }
    if (open) {
      groups.push_back(group);
      whole.push_back(true);
    }
  } else {
    const auto per = static_cast<std::size_t>(settings.lines_per_frame);
    for (std::size_t i = 0; i < lines.size(); i += per) {
      const std::size_t end = std::min(lines.size(), i + per);
      groups.emplace_back(lines.begin() + i, lines.begin() + end);
      whole.push_back(end - i == per);
    }
  }
  std::size_t tallest = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    const auto number = static_cast<std::int64_t>(g + 1);
    if (number < settings.first_frame || number > settings.last_frame) continue;
    std::vector<std::string> rows = groups[g];
    int ticks = 1;
    if (settings.count_line && !rows.empty()) {
      ticks = CountLineTicks(rows.front());
      rows.erase(rows.begin());
    }
    for (const std::string& row : rows)
      reel.width = std::max(reel.width, row.size());
    if (number == settings.first_frame) {
      reel.first_rows = rows;
      reel.first_frame_blank = rows.empty() && whole[g];
    }
    if (!whole[g]) continue;
    tallest = std::max(tallest, rows.size());
    reel.frames.push_back(rows);
    reel.ticks.push_back(ticks);
    reel.total_ticks += ticks;
  }
  reel.height = settings.separated
                    ? static_cast<int>(std::max<std::size_t>(tallest, 1))
                    : settings.lines_per_frame - (settings.count_line ? 1 : 0);
  return reel;
}

// Rows as the text area shows them: each padded to the width, blank rows
// below the frame's last, joined by newlines, a double quote shown as an
// apostrophe.
std::string ShownRows(const std::vector<std::string>& rows, int height,
                      std::size_t width) {
  std::string text;
  for (int row = 0; row < height; ++row) {
    std::string cells =
        static_cast<std::size_t>(row) < rows.size() ? rows[row] : "";
    cells.resize(std::max(width, cells.size()), ' ');
    std::replace(cells.begin(), cells.end(), '"', '\'');
    if (row > 0) text += '\n';
    text += cells;
  }
  return text;
}

// The page's first frame. Without a line for it, its first row shows
// "DDD".
std::string ShownFirstFrame(const ExpectedReel& reel) {
  const bool ddd = reel.first_rows.empty() && !reel.first_frame_blank;
  return ShownRows(ddd ? std::vector<std::string>{"DDD"} : reel.first_rows,
                   reel.height, reel.width);
}

// ---------------------------------------------------------------------------
// Reading the page back.

std::vector<std::string_view> PageLines(std::string_view page) {
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (page[i] == '\r') {
      Check(i + 1 < page.size() && page[i + 1] == '\n',
            "a CR in the page that is not part of CR LF");
    } else if (page[i] == '\n') {
      Check(i > 0 && page[i - 1] == '\r',
            "an LF in the page that is not part of CR LF");
    }
  }
  Check(page.size() >= 2 && page.substr(page.size() - 2) == "\r\n",
        "the page's last line does not end with CR LF");
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < page.size()) {
    const std::size_t end = page.find("\r\n", start);
    lines.push_back(page.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The string a script literal stands for, given the text between its quotes.
// Only the escapes the page writer makes are allowed; a raw "<", NUL or
// double quote is a fault.
std::string UnescapeLiteral(std::string_view text, bool backslash_doubled,
                            bool line_end_escapes = false) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char byte = text[i];
    Check(byte != '<', "a raw < inside a script string");
    Check(byte != '\0', "a raw zero byte inside a script string");
    Check(byte != '"', "a raw double quote inside a script string");
    if (byte != '\\') {
      out += byte;
      continue;
    }
    const std::string_view rest = text.substr(i);
    if (backslash_doubled && rest.substr(0, 2) == "\\\\") {
      out += '\\';
      i += 1;
    } else if (rest.substr(0, 4) == "\\x3C") {
      out += '<';
      i += 3;
    } else if (rest.substr(0, 4) == "\\x00") {
      out += '\0';
      i += 3;
    } else if (line_end_escapes && rest.substr(0, 2) == "\\r") {
      out += '\r';
      i += 1;
    } else if (line_end_escapes && rest.substr(0, 2) == "\\n") {
      out += '\n';
      i += 1;
    } else {
      Fail("a backslash in a script string that is no escape of the writer");
    }
  }
  return out;
}

std::string_view Between(std::string_view line, std::string_view prefix,
                         std::string_view suffix, const char* what) {
  Check(line.size() >= prefix.size() + suffix.size() &&
            line.substr(0, prefix.size()) == prefix &&
            line.substr(line.size() - suffix.size()) == suffix,
        what);
  return line.substr(prefix.size(),
                     line.size() - prefix.size() - suffix.size());
}

std::vector<std::string_view> SplitAtCommas(std::string_view stream) {
  std::vector<std::string_view> entries;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = stream.find(',', start);
    entries.push_back(stream.substr(start, comma - start));
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return entries;
}

// A position entry as a cell index; false for anything but plain decimal
// digits without leading zeros.
bool CellIndex(std::string_view entry, std::size_t& index) {
  if (entry.empty() || entry.size() > 6) return false;
  if (entry.size() > 1 && entry[0] == '0') return false;
  index = 0;
  for (const char digit : entry) {
    if (digit < '0' || digit > '9') return false;
    index = index * 10 + static_cast<std::size_t>(digit - '0');
  }
  return true;
}

std::string NumberText(std::int64_t value) { return std::to_string(value); }

// ---------------------------------------------------------------------------

// `frame_file` is the file as the survey pass saw it.
void CheckPage(std::string_view frame_file, const Choices& choices,
               const ExpectedReel& reel, const Converted& converted) {
  const int lines_per_frame = reel.height;
  const bool delta = choices.mode == EncodingMode::kDelta;
  const RunResult& run = converted.run;
  const std::vector<std::string> lines = SplitLines(frame_file);
  const std::size_t width = reel.width;

  Check(run.line_count == static_cast<std::int64_t>(lines.size()),
        "the run counted another number of lines");
  Check(run.frame_width == static_cast<int>(width),
        "the run found another frame width");
  Check(run.frame_height == reel.height, "the run found another height");
  Check(run.frame_count == static_cast<std::int64_t>(reel.frames.size()),
        "the run found another number of frames");
  Check(run.ticks == reel.total_ticks, "the run counted other ticks");
  Check(run.frames_kept <= run.frame_count, "more frames kept than there are");
  Check(run.frame_count == 0 || run.frames_kept >= 1,
        "the first frame was not kept");
  if (choices.limits == StreamLimits::kLifted) {
    Check(run.frames_kept == run.frame_count, "lifted limits dropped frames");
  }

  const std::vector<std::string_view> page = PageLines(converted.page);
  const auto line = [&](int number) { return page[number - 1]; };
  Check(page.size() == static_cast<std::size_t>(29 + lines_per_frame),
        "the page does not have 29 + LinesPerFrame lines");
  Check(line(5) == "Name=", "line 5 is not the start of the Name block");

  std::string name;
  for (int k = 1; k <= lines_per_frame; ++k) {
    const std::string_view row_text =
        Between(line(5 + k), "\"", k < lines_per_frame ? "\\n\"+" : "\";",
                "a Name row line is not framed as a string");
    if (k > 1) name += '\n';
    name += UnescapeLiteral(row_text, /*backslash_doubled=*/true);
  }
  // A file that changed between passes shows what the later passes read,
  // within the surveyed frame; only the page's shape is checked for it.
  if (!choices.changes_between_passes) {
    Check(name == ShownFirstFrame(reel), "Name does not hold the first frame");
  }

  constexpr std::string_view kResetLine = " zeile = Name.split(\"\");";
  Check(line(delta ? 6 + lines_per_frame : 13 + lines_per_frame) == kResetLine,
        "the frame reset line is not in its place");
  const int streams_line = delta ? 7 + lines_per_frame : 6 + lines_per_frame;
  const std::string_view position_stream =
      Between(line(streams_line), "Repla = \"", "\"",
              "the position stream line is malformed");
  // The player's separator and marker, as its script compares them: the
  // bytes 0xA7 and 0xE4, or, on a page whose cells hold those bytes, CR
  // and LF, which no cell can hold.
  const int script_line = streams_line + 7 + (delta ? 0 : 1);
  const bool stand_ins = line(script_line) == "  while(Posib[p]!=\"\\r\") {";
  if (!stand_ins) {
    Check(line(script_line) == "  while(Posib[p]!=\"\xA7\") {",
          "the player's loop line is neither of its two forms");
  }
  const char separator = stand_ins ? '\r' : kFrameSeparator;
  const char marker = stand_ins ? '\n' : kBackslashMarker;
  Check(line(script_line + 1) == std::string("     if(Posib[p]==\"") +
                                     (stand_ins ? "\\n" : "\xE4") +
                                     "\") {zeile[Posia[p]]=\"\\\\\";}",
        "the player's marker line does not match its loop line");
  Check(line(script_line + 6) == std::string("  if(Posib[p]==\"") +
                                     (stand_ins ? "\\r" : "\xA7") +
                                     "\") {p=0; zeile = Name.split(\"\");}",
        "the player's restart line does not match its loop line");
  const std::string character_stream = UnescapeLiteral(
      Between(line(streams_line + 1), "Replb = \"", "\"",
              "the character stream line is malformed"),
      /*backslash_doubled=*/false, /*line_end_escapes=*/stand_ins);
  // The page holds the run's stream, its stand-ins spelled as the bytes
  // they stand for and its separators and markers as the player's.
  std::string run_stream_as_page = converted.character_stream;
  for (char& byte : run_stream_as_page) {
    if (byte == kSeparatorByteStandIn) {
      Check(stand_ins, "a stand-in in the stream of a page without them");
      byte = kFrameSeparator;
    } else if (byte == kMarkerByteStandIn) {
      Check(stand_ins, "a stand-in in the stream of a page without them");
      byte = kBackslashMarker;
    } else if (byte == kFrameSeparator) {
      byte = separator;
    } else if (byte == kBackslashMarker) {
      byte = marker;
    }
  }
  Check(position_stream == converted.position_stream,
        "the page's position stream is not the run's");
  Check(character_stream == run_stream_as_page,
        "the page's character stream is not the run's");

  const std::string textarea =
      "  <TEXTAREA NAME=t ROWS= " + NumberText(lines_per_frame + 2) +
      " COLS=" + NumberText(run.frame_width + 2) + "></TEXTAREA><BR>";
  Check(line(25 + lines_per_frame) == textarea,
        "the text area line does not match the frame's size");

  if (choices.limits == StreamLimits::kCapped) {
    Check(position_stream.size() <= kPositionStreamLimit,
          "the position stream passed its limit");
    Check(character_stream.size() <= kCharacterStreamLimit,
          "the character stream passed its limit");
  }

  // Pairing: one position entry per character entry, entry 0 the
  // separator, the list closed by two separators, every empty position
  // entry a frame's close, every other a cell of Name.
  const std::vector<std::string_view> positions =
      SplitAtCommas(position_stream);
  Check(positions.size() == character_stream.size(),
        "position and character entries are not paired");
  Check(character_stream.size() >= 2, "the character stream is too short");
  Check(positions[0] == "\xA7" && character_stream[0] == separator,
        "entry 0 is not the frame separator");
  Check(character_stream[character_stream.size() - 2] == separator &&
            character_stream.back() == separator,
        "the character stream does not end with two separators");
  std::vector<std::size_t> cells(positions.size(), 0);
  std::int64_t closes = 0;
  for (std::size_t i = 1; i < positions.size(); ++i) {
    if (positions[i].empty()) {
      Check(character_stream[i] == separator,
            "an empty position entry paired with a cell's character");
      ++closes;
      continue;
    }
    Check(CellIndex(positions[i], cells[i]), "a position entry is no index");
    Check(cells[i] < name.size() && name[cells[i]] != '\n',
          "a cell index outside Name's cells");
  }
  // Every tick of the kept frames but the first closes, and the list. A
  // file that changed between passes has the counts the later pass read.
  // Frame 1 alone, when its ticks did not fit, keeps one.
  const bool first_frame_cut_short =
      run.frames_kept == 1 && run.ticks_kept == 1 && reel.ticks[0] > 1;
  if (!choices.changes_between_passes) {
    std::int64_t ticks_kept = 0;
    for (std::int64_t f = 0; f < run.frames_kept; ++f) {
      ticks_kept += reel.ticks[static_cast<std::size_t>(f)];
    }
    Check(
        run.ticks_kept == ticks_kept ||
            (first_frame_cut_short && choices.limits == StreamLimits::kCapped),
        "the run kept other ticks");
  }
  Check(closes == std::max<std::int64_t>(run.ticks_kept - 1, 0) + 1,
        "the streams do not close every kept tick");

  // Play the page, every byte of every frame included. Frames without
  // cells (width 0) are left out: a repeated frame has no cell to carry it
  // and the player starts over, showing the same empty frame.
  if (width == 0 || choices.changes_between_passes) return;
  // The frame each tick shows: every kept frame for its ticks, then the
  // first frame again; with no frame kept, the first frame throughout.
  std::vector<std::string> shown;
  for (std::int64_t f = 0; f < run.frames_kept; ++f) {
    const auto frame = static_cast<std::size_t>(f);
    const std::string text = ShownRows(reel.frames[frame], reel.height, width);
    const int ticks = first_frame_cut_short ? 1 : reel.ticks[frame];
    for (int k = 0; k < ticks; ++k) shown.push_back(text);
  }
  const std::int64_t last_tick =
      std::max<std::int64_t>(static_cast<std::int64_t>(shown.size()), 1);
  shown.push_back(name);
  if (shown.size() == 1) shown.push_back(name);
  std::string zeile = name;
  std::size_t p = 0;
  const auto ticks = static_cast<std::int64_t>(shown.size());
  for (std::int64_t tick = 1; tick <= ticks; ++tick) {
    if (!delta) zeile = name;
    while (character_stream[p] != separator) {
      zeile[cells[p]] =
          character_stream[p] == marker ? '\\' : character_stream[p];
      ++p;
      Check(p < character_stream.size(), "the player ran past the streams");
    }
    Check(zeile == shown[static_cast<std::size_t>(tick - 1)],
          "the player shows another frame than the frame file holds");
    ++p;
    Check(p < character_stream.size(), "the player stepped past the streams");
    if (character_stream[p] == separator) {
      Check(tick >= last_tick,
            "the player starts over before the last kept tick");
      p = 0;
      zeile = name;
    }
  }
}

// A conversion of a different file in the other mode, run between two
// conversions of the same input, so that anything a run leaves behind
// that the next one reads would make the two pages differ.
void ConvertSomethingElse(EncodingMode mode) {
  static const std::string* other = [] {
    auto* text = new std::string;
    for (int k = 0; k < 50; ++k) {
      *text += std::string(static_cast<std::size_t>(6 + k % 5), "#@%*"[k % 4]);
      *text += "\r\n";
    }
    return text;
  }();
  Choices choices;
  choices.settings.lines_per_frame = 50;
  choices.mode = mode == EncodingMode::kDelta ? EncodingMode::kKeyFrame
                                              : EncodingMode::kDelta;
  (void)ConvertInMemory(*other, *other, choices);
}

}  // namespace

void CheckConversion(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  Choices choices = ReadChoices(data[0], data[1]);
  std::size_t header = 2;
  if (data[0] >= 200) {
    if (size < header + 1) return;
    ReadFraming(data[header++], choices.settings);
  }
  const std::size_t cut_at = header;
  if (choices.changes_between_passes) ++header;
  if (size < header) return;
  std::string_view frame_file(reinterpret_cast<const char*>(data) + header,
                              size - header);
  std::string_view later_file = frame_file;
  if (choices.changes_between_passes) {
    const std::uint8_t cut_byte = data[cut_at];
    const std::size_t cut = frame_file.size() * cut_byte / 256;
    const std::string_view part =
        (cut_byte & 1) ? frame_file.substr(cut) : frame_file.substr(0, cut);
    // Bit 1: the file grows after the survey instead of shrinking.
    if (cut_byte & 2) {
      later_file = frame_file;
      frame_file = part;
    } else {
      later_file = part;
    }
  }

  const ExpectedReel reel =
      FrameTheLines(SplitLines(frame_file), choices.settings);
  // Count lines can ask for up to 10000 ticks a frame, and a keyframe page
  // spells a frame's changes again for every tick: with the limits lifted a
  // small input could ask for a page of gigabytes. Such inputs are
  // converted under the capped limits.
  const std::int64_t cells =
      static_cast<std::int64_t>(reel.width) * reel.height;
  if (reel.total_ticks * std::max<std::int64_t>(cells, 1) > 4'000'000) {
    choices.limits = StreamLimits::kCapped;
  }
  const Converted first = ConvertInMemory(frame_file, later_file, choices);
  if (reel.height > FrameStore::kRows) {
    Check(!first.run.status.ok() && first.page.empty(),
          "frames taller than the page were not refused");
    return;
  }
  Check(first.run.status.ok(), "the run failed on a readable frame file");
  CheckPage(frame_file, choices, reel, first);
  ConvertSomethingElse(choices.mode);
  const Converted again =
      choices.road == Road::kRealFiles && !choices.changes_between_passes
          ? ConvertOnDisk(frame_file, choices)
          : ConvertInMemory(frame_file, later_file, choices);
  Check(again.page == first.page, "the same input gave another page");
}

}  // namespace textreel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data,
                                      std::size_t size) {
  textreel::CheckConversion(data, size);
  return 0;
}
