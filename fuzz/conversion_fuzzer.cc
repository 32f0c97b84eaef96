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
// When byte 0 is 100 to 149, the conversion writes the player page
// instead, and when it is 150 to 199 the animated SVG. LinesPerFrame is
// 1 + byte 0 % 50 as above; bits 0-1 of byte 1 choose the encoding (auto,
// UTF-8, windows-1252, auto) and bits 2-6 the road, as above; bit 7 is not
// used, since both outputs read the frame file once. Byte 2 always chooses
// the framing, as for byte 0 of 200 or more, and the rest is the frame
// file. The title is the frame file's first 16 bytes, so that bytes HTML
// and XML must escape, control bytes and invalid UTF-8 reach it; the loop
// setting, poster frame and delay follow from the frame file's size, and
// so does, for one SVG in seven, the frame a still SVG shows.
//
// Besides the page's own shape, the check reads the frame file with an
// independent line splitter and plays the page's streams the way the page's
// script does, tick by tick, so an encoding fault shows as a wrong frame.
// A player page is taken apart along its template; its data is decoded
// from base64, decompressed and read by a strict JSON reader of this file,
// its shape checked as player/README.md gives it, and its frames compared
// with those of the independent line splitter.
//
// An SVG is read by a strict reader of a subset of XML of this file, and
// checked for what makes it safe to show anywhere: only the elements the
// writer uses (no script, foreignObject or SMIL animation), no event
// attribute, every href a reference to an element of the file, and a style
// that loads nothing. Its frames are checked against the line splitter's:
// no more of them than the frame file holds, a window one frame high, a
// keyframe for each frame at strictly later times of at most six decimals,
// the animation as long as the frame file's ticks, and, for plain text,
// each row drawn whole the line of the frame file it shows.

#include <dirent.h>
#include <libdeflate.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "converter/byte_io.h"
#include "converter/classic/change_list.h"
#include "converter/classic/conversion_run.h"
#include "converter/classic/frame_reader.h"
#include "converter/classic/page_writer.h"
#include "converter/conversion.h"
#include "converter/file_io.h"
#include "converter/player/player_assets.h"
#include "converter/settings.h"
#include "converter/work_split.h"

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
  // The bytes of the passes after the first, in the same reads.
  std::unique_ptr<ByteSource> Another() override {
    return std::make_unique<ChunkedSource>(later_bytes_, chunk_);
  }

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
  int StartWriteback(int, off_t, off_t) override { return 0; }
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
  // Whether the page's path is known before the run, so that a classic
  // page with the limits lifted is written as the run goes; otherwise it
  // is written after, from the streams the run holds.
  bool page_as_it_goes = false;
  // How a run on threads splits the work: small, so that small files split.
  WorkSplit split;
};

// A page choice that knows the page's path only once the run is done.
class PageAfterTheRun : public PageChoice {
 public:
  explicit PageAfterTheRun(std::string_view path) : path_(path) {}
  std::optional<std::string_view> ChoosePage(const RunResult&) override {
    return path_;
  }

 private:
  std::string_view path_;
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
  FixedPageChoice before(page_path);
  PageAfterTheRun after(page_path);
  PageChoice& page =
      choices.page_as_it_goes ? static_cast<PageChoice&>(before) : after;
  const ConversionResult result = ConvertFrameFile(
      storage, {source, sink}, frame_path, settings, page, choices.split);
  Converted out;
  out.run = result.run;
  // Frames too tall for the page are refused; CheckConversion knows when.
  if (!out.run.status.ok()) return out;
  Check(result.status.ok() && result.page_written, "writing the page failed");
  // The player page makes no change list; a page written as the run went
  // took the position stream from it.
  if (settings.format == OutputFormat::kClassic && !choices.page_as_it_goes) {
    storage.change_list.position_pieces().ForEach(
        [&](std::string_view piece) { out.position_stream += piece; });
    storage.change_list.character_pieces().ForEach(
        [&](std::string_view piece) { out.character_stream += piece; });
  }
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

// ---------------------------------------------------------------------------
// The player page.

// Reads the UTF-8 sequence at `i` of `bytes` into `code_point` and moves `i`
// past it. False, with `i` unmoved, for an overlong form, a surrogate, a
// value past U+10FFFF, a stray continuation byte or a sequence cut short.
bool NextCodePoint(std::string_view bytes, std::size_t& i,
                   char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  std::size_t length = 1;
  char32_t least = 0;
  if (lead < 0x80) {
    code_point = lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code_point = lead & 0x1F;
    least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code_point = lead & 0x0F;
    least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code_point = lead & 0x07;
    least = 0x10000;
  } else {
    return false;
  }
  if (bytes.size() - i < length) return false;
  for (std::size_t k = 1; k < length; ++k) {
    const auto byte = static_cast<unsigned char>(bytes[i + k]);
    if ((byte & 0xC0) != 0x80) return false;
    code_point = code_point << 6 | (byte & 0x3F);
  }
  if (code_point < least || code_point > 0x10FFFF ||
      (code_point >= 0xD800 && code_point <= 0xDFFF)) {
    return false;
  }
  i += length;
  return true;
}

// Whether `text` is UTF-8 without a control character: what a title shows
// as.
bool IsControlFreeUtf8(std::string_view text) {
  std::size_t at = 0;
  char32_t code_point = 0;
  while (at < text.size()) {
    if (!NextCodePoint(text, at, code_point) || code_point < 0x20 ||
        code_point == 0x7F) {
      return false;
    }
  }
  return true;
}

bool ValidUtf8(std::string_view bytes) {
  char32_t code_point;
  for (std::size_t i = 0; i < bytes.size();) {
    if (!NextCodePoint(bytes, i, code_point)) return false;
  }
  return true;
}

// The code points of `text`, which must be valid UTF-8.
std::u32string CodePoints(std::string_view text) {
  std::u32string code_points;
  char32_t code_point;
  for (std::size_t i = 0; i < text.size();) {
    Check(NextCodePoint(text, i, code_point), "a JSON string is not UTF-8");
    code_points += code_point;
  }
  return code_points;
}

void AppendUtf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | code_point >> 6);
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | code_point >> 12);
    out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code_point >> 18);
    out += static_cast<char>(0x80 | (code_point >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code_point >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

struct JsonMember;

// One JSON value as the strict reader below reads it.
struct JsonValue {
  enum class Kind { kNull, kBoolean, kNumber, kString, kArray, kObject };
  Kind kind = Kind::kNull;
  bool boolean = false;
  // Whether a number has neither fraction nor exponent and fits `integer`.
  bool is_integer = false;
  std::int64_t integer = 0;
  // A string, as UTF-8.
  std::string text;
  std::vector<JsonValue> items;
  std::vector<JsonMember> members;
};

struct JsonMember {
  std::string name;
  JsonValue value;
};

// Reads one JSON text (RFC 8259) and fails on anything else: no comments,
// no trailing commas, no leading zeros or "+", no raw control characters
// in strings, no invalid UTF-8, no lone surrogate, no object naming a
// member twice, nothing after the value.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  JsonValue Document() {
    JsonValue value = Value(0);
    SkipBlanks();
    Check(at_ == text_.size(), "the reel data holds more than one JSON value");
    return value;
  }

 private:
  // The reel data nests four deep; anything much deeper is a fault, and
  // the limit keeps the reader's recursion small.
  static constexpr int kDeepest = 16;

  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return text_[at_]; }

  void SkipBlanks() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' ||
                        Peek() == '\r'))
      ++at_;
  }

  bool Take(char wanted) {
    SkipBlanks();
    if (AtEnd() || Peek() != wanted) return false;
    ++at_;
    return true;
  }

  bool TakeWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  JsonValue Value(int depth) {
    Check(depth < kDeepest, "the reel data's JSON nests too deep");
    SkipBlanks();
    Check(!AtEnd(), "the reel data's JSON ends inside a value");
    JsonValue value;
    const char first = Peek();
    if (first == '{') {
      ++at_;
      value.kind = JsonValue::Kind::kObject;
      if (Take('}')) return value;
      do {
        SkipBlanks();
        Check(!AtEnd() && Peek() == '"', "a JSON member name is no string");
        std::string name = String();
        for (const JsonMember& member : value.members) {
          Check(member.name != name, "a JSON object names a member twice");
        }
        Check(Take(':'), "a JSON member name without a colon");
        value.members.push_back({std::move(name), Value(depth + 1)});
      } while (Take(','));
      Check(Take('}'), "a JSON object is not closed");
    } else if (first == '[') {
      ++at_;
      value.kind = JsonValue::Kind::kArray;
      if (Take(']')) return value;
      do {
        value.items.push_back(Value(depth + 1));
      } while (Take(','));
      Check(Take(']'), "a JSON array is not closed");
    } else if (first == '"') {
      value.kind = JsonValue::Kind::kString;
      value.text = String();
    } else if (first == '-' || (first >= '0' && first <= '9')) {
      Number(value);
    } else if (TakeWord("true")) {
      value.kind = JsonValue::Kind::kBoolean;
      value.boolean = true;
    } else if (TakeWord("false")) {
      value.kind = JsonValue::Kind::kBoolean;
    } else if (TakeWord("null")) {
      value.kind = JsonValue::Kind::kNull;
    } else {
      Fail("the reel data holds something that is no JSON value");
    }
    return value;
  }

  bool TakeDigit() {
    if (AtEnd() || Peek() < '0' || Peek() > '9') return false;
    ++at_;
    return true;
  }

  void Number(JsonValue& value) {
    value.kind = JsonValue::Kind::kNumber;
    const std::size_t start = at_;
    const bool negative = TakeWord("-");
    Check(!AtEnd() && Peek() >= '0' && Peek() <= '9',
          "a JSON number without digits");
    const std::size_t digits = at_;
    if (Peek() == '0') {
      ++at_;
    } else {
      while (TakeDigit()) {
      }
    }
    const std::size_t digits_end = at_;
    bool fraction_or_exponent = false;
    if (TakeWord(".")) {
      Check(TakeDigit(), "a JSON number without digits after its point");
      while (TakeDigit()) {
      }
      fraction_or_exponent = true;
    }
    if (TakeWord("e") || TakeWord("E")) {
      if (!TakeWord("+")) TakeWord("-");
      Check(TakeDigit(), "a JSON number without digits in its exponent");
      while (TakeDigit()) {
      }
      fraction_or_exponent = true;
    }
    Check(at_ > start, "a JSON number without digits");
    // Eighteen digits always fit; the reel data holds no longer integers.
    if (!fraction_or_exponent && digits_end - digits <= 18) {
      std::int64_t magnitude = 0;
      for (std::size_t i = digits; i < digits_end; ++i) {
        magnitude = magnitude * 10 + (text_[i] - '0');
      }
      value.is_integer = true;
      value.integer = negative ? -magnitude : magnitude;
    }
  }

  char32_t Hex4() {
    Check(text_.size() - at_ >= 4, "a JSON \\u escape cut short");
    char32_t value = 0;
    for (int k = 0; k < 4; ++k) {
      const char digit = text_[at_++];
      value <<= 4;
      if (digit >= '0' && digit <= '9') {
        value |= static_cast<char32_t>(digit - '0');
      } else if (digit >= 'a' && digit <= 'f') {
        value |= static_cast<char32_t>(digit - 'a' + 10);
      } else if (digit >= 'A' && digit <= 'F') {
        value |= static_cast<char32_t>(digit - 'A' + 10);
      } else {
        Fail("a JSON \\u escape with a digit that is not hexadecimal");
      }
    }
    return value;
  }

  // The string whose opening quote is at `at_`.
  std::string String() {
    ++at_;
    std::string out;
    for (;;) {
      Check(!AtEnd(), "a JSON string is not closed");
      const auto byte = static_cast<unsigned char>(Peek());
      if (byte == '"') {
        ++at_;
        return out;
      }
      Check(byte >= 0x20, "a raw control character in a JSON string");
      if (byte >= 0x80) {
        const std::size_t start = at_;
        char32_t code_point;
        Check(NextCodePoint(text_, at_, code_point),
              "invalid UTF-8 in a JSON string");
        out.append(text_.substr(start, at_ - start));
        continue;
      }
      ++at_;
      if (byte != '\\') {
        out += static_cast<char>(byte);
        continue;
      }
      Check(!AtEnd(), "a JSON string ends in a backslash");
      const char escape = text_[at_++];
      switch (escape) {
        case '"':
        case '\\':
        case '/':
          out += escape;
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'n':
          out += '\n';
          break;
        case 'r':
          out += '\r';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          char32_t code_point = Hex4();
          Check(code_point < 0xDC00 || code_point > 0xDFFF,
                "a lone low surrogate in a JSON string");
          if (code_point >= 0xD800 && code_point <= 0xDBFF) {
            Check(TakeWord("\\u"), "a lone high surrogate in a JSON string");
            const char32_t low = Hex4();
            Check(low >= 0xDC00 && low <= 0xDFFF,
                  "a high surrogate without its low one in a JSON string");
            code_point =
                0x10000 + ((code_point - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(out, code_point);
          break;
        }
        default:
          Fail("a JSON string holds an escape that JSON has not");
      }
    }
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

bool IsInteger(const JsonValue& value) {
  return value.kind == JsonValue::Kind::kNumber && value.is_integer;
}

std::int64_t IntegerIn(const JsonValue& value, std::int64_t least,
                       std::int64_t most, const char* what) {
  Check(IsInteger(value) && value.integer >= least && value.integer <= most,
        what);
  return value.integer;
}

const JsonValue& ArrayOf(const JsonValue& value, const char* what) {
  Check(value.kind == JsonValue::Kind::kArray, what);
  return value;
}

const std::string& StringOf(const JsonValue& value, const char* what) {
  Check(value.kind == JsonValue::Kind::kString, what);
  return value.text;
}

// The page's template cut at its placeholders: piece k is the text before
// placeholder k, the last piece the text after the last placeholder.
struct PageTemplate {
  std::vector<std::string_view> texts;
  std::vector<std::string_view> placeholders;
};

constexpr std::array<std::string_view, 5> kPlaceholders = {
    "{{CSP}}", "{{TITLE}}", "{{STYLE}}", "{{SCRIPT}}", "{{DATA}}"};

const PageTemplate& TemplatePieces() {
  static const PageTemplate* pieces = [] {
    auto* cut = new PageTemplate;
    std::string_view rest = player::kPageTemplate;
    for (;;) {
      const std::size_t open = rest.find("{{");
      if (open == std::string_view::npos) break;
      const std::size_t close = rest.find("}}", open);
      Check(close != std::string_view::npos, "the template has an open {{");
      cut->texts.push_back(rest.substr(0, open));
      cut->placeholders.push_back(rest.substr(open, close + 2 - open));
      rest.remove_prefix(close + 2);
    }
    cut->texts.push_back(rest);
    for (const std::string_view name : kPlaceholders) {
      Check(std::count(cut->placeholders.begin(), cut->placeholders.end(),
                       name) == 1,
            "the template does not hold each placeholder once");
    }
    Check(cut->placeholders.size() == kPlaceholders.size(),
          "the template holds a placeholder the page writer does not fill");
    // A value that is not known beforehand ends where the template's next
    // text begins, so that text must not be empty.
    for (std::size_t k = 0; k < cut->placeholders.size(); ++k) {
      Check(!cut->texts[k + 1].empty(), "two placeholders side by side");
    }
    return cut;
  }();
  return *pieces;
}

// The values a page gives the template's placeholders.
struct PageValues {
  std::string_view policy;
  std::string_view title;
  std::string_view data;
};

// Takes the page apart along the template: every byte outside the values
// is the template's, and the style and the script are the embedded ones.
PageValues FilledPlaceholders(std::string_view page) {
  const PageTemplate& pieces = TemplatePieces();
  PageValues values;
  std::size_t at = 0;
  for (std::size_t k = 0; k < pieces.texts.size(); ++k) {
    Check(page.substr(at, pieces.texts[k].size()) == pieces.texts[k],
          "the player page differs from its template");
    at += pieces.texts[k].size();
    if (k == pieces.placeholders.size()) break;
    const std::string_view name = pieces.placeholders[k];
    if (name == "{{STYLE}}" || name == "{{SCRIPT}}") {
      const std::string_view embedded =
          name == "{{STYLE}}" ? player::kPlayerStyle : player::kPlayerScript;
      Check(page.substr(at, embedded.size()) == embedded,
            "the player page's style or script is not the embedded one");
      at += embedded.size();
      continue;
    }
    const std::size_t end = page.find(pieces.texts[k + 1], at);
    Check(end != std::string_view::npos,
          "the player page lacks a part of its template");
    const std::string_view value = page.substr(at, end - at);
    (name == "{{CSP}}"     ? values.policy
     : name == "{{TITLE}}" ? values.title
                           : values.data) = value;
    at = end;
  }
  Check(at == page.size(), "the player page goes on after its template");
  return values;
}

// The HTML text of the title, its character references read. Fails on a
// raw < > " ' or an & that starts no reference.
std::string UnescapeHtmlTitle(std::string_view html) {
  struct Reference {
    std::string_view name;
    char byte;
  };
  constexpr Reference kNamed[] = {{"&amp;", '&'},   {"&lt;", '<'},
                                  {"&gt;", '>'},    {"&quot;", '"'},
                                  {"&apos;", '\''}, {"&#39;", '\''}};
  std::string text;
  for (std::size_t i = 0; i < html.size();) {
    const char byte = html[i];
    Check(byte != '<' && byte != '>' && byte != '"' && byte != '\'',
          "the page's title holds a raw < > \" or '");
    if (byte != '&') {
      text += byte;
      ++i;
      continue;
    }
    const Reference* found = nullptr;
    for (const Reference& reference : kNamed) {
      if (html.substr(i, reference.name.size()) == reference.name) {
        found = &reference;
      }
    }
    Check(found != nullptr, "the page's title holds a raw &");
    text += found->byte;
    i += found->name.size();
  }
  return text;
}

// The data's base64 text as bytes; fails on anything but the base64
// alphabet with its padding, or on padding bits that are not zero.
std::string DecodeBase64(std::string_view text) {
  Check(text.size() % 4 == 0, "the page's data is not whole base64 groups");
  const auto digit = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string bytes;
  bytes.reserve(text.size() / 4 * 3);
  for (std::size_t i = 0; i < text.size(); i += 4) {
    const bool last = i + 4 == text.size();
    int padding = 0;
    if (last && text[i + 3] == '=') padding = text[i + 2] == '=' ? 2 : 1;
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int value = k >= 4 - static_cast<std::size_t>(padding)
                            ? (text[i + k] == '=' ? 0 : -1)
                            : digit(text[i + k]);
      Check(value >= 0, "the page's data holds a byte that is not base64");
      group = group << 6 | static_cast<std::uint32_t>(value);
    }
    Check((padding != 1 || (group & 0xFF) == 0) &&
              (padding != 2 || (group & 0xFFFF) == 0),
          "the page's data has padding bits that are not zero");
    bytes += static_cast<char>(group >> 16);
    if (padding < 2) bytes += static_cast<char>(group >> 8 & 0xFF);
    if (padding < 1) bytes += static_cast<char>(group & 0xFF);
  }
  return bytes;
}

// One gzip member, all of `compressed`, decompressed by libdeflate.
std::string Gunzip(std::string_view compressed) {
  static libdeflate_decompressor* decompressor =
      libdeflate_alloc_decompressor();
  Check(decompressor != nullptr, "cannot make a decompressor");
  Check(compressed.size() >= 18, "the page's data is too short for gzip");
  // The member's last four bytes give the size of what it holds.
  std::uint32_t size = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    size |= std::uint32_t{static_cast<unsigned char>(
                compressed[compressed.size() - 4 + k])}
            << (8 * k);
  }
  Check(size <= (1u << 28), "the page's data claims to hold too much");
  std::string bytes(size, '\0');
  std::size_t read = 0;
  std::size_t written = 0;
  const libdeflate_result result = libdeflate_gzip_decompress_ex(
      decompressor, compressed.data(), compressed.size(), bytes.data(),
      bytes.size(), &read, &written);
  Check(result == LIBDEFLATE_SUCCESS, "the page's data is not gzip");
  Check(read == compressed.size() && written == size,
        "the page's data is not one whole gzip member");
  return bytes;
}

struct PageStyle {
  std::int64_t foreground = -1;
  std::int64_t background = -1;
  std::int64_t flags = 0;
};

struct PageRow {
  // Spelled as a string: each code point one cell in style 0.
  bool plain = true;
  std::string text;
};

// The reel's data, its shape checked.
struct PageReel {
  std::string title;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t tick = 0;
  LoopSetting loop;
  std::int64_t poster = 0;
  std::vector<PageRow> rows;
  // Each frame's rows from the top, as indexes into `rows`.
  std::vector<std::vector<std::size_t>> frames;
  std::vector<std::int64_t> durations;
};

PageStyle ReadStyle(const JsonValue& value) {
  const JsonValue& style = ArrayOf(value, "a style is no array");
  Check(style.items.size() == 3, "a style is not three numbers");
  PageStyle read;
  read.foreground = IntegerIn(style.items[0], -1, 0xFFFFFF,
                              "a style's colour is neither -1 nor RGB");
  read.background = IntegerIn(style.items[1], -1, 0xFFFFFF,
                              "a style's colour is neither -1 nor RGB");
  read.flags = IntegerIn(style.items[2], 0, 63, "a style's flags are not 0-63");
  return read;
}

// Checks one row of the data and returns it; `distinct` holds what the
// rows before it stand for.
PageRow ReadRow(const JsonValue& value, const std::vector<PageStyle>& styles,
                std::int64_t width, std::unordered_set<std::string>& distinct) {
  PageRow row;
  std::string shape;
  const JsonValue* runs = nullptr;
  if (value.kind == JsonValue::Kind::kString) {
    row.text = value.text;
  } else {
    const JsonValue& parts =
        ArrayOf(value, "a row is neither string nor array");
    Check(parts.items.size() == 3, "a row's array is not [text, shape, runs]");
    row.plain = false;
    row.text = StringOf(parts.items[0], "a row's text is no string");
    shape = StringOf(parts.items[1], "a row's shape is no string");
    runs = &ArrayOf(parts.items[2], "a row's runs are no array");
  }
  const std::u32string code_points = CodePoints(row.text);
  for (const char32_t code_point : code_points) {
    Check(code_point >= 0x20 && code_point != 0x7F && code_point != 0xFFFE &&
              code_point != 0xFFFF,
          "a row holds a control character, DEL, U+FFFE or U+FFFF");
  }

  // Each cell's code points and columns; every cell one of each when the
  // shape is empty.
  std::vector<int> cell_code_points;
  std::int64_t columns = 0;
  if (shape.empty()) {
    cell_code_points.assign(code_points.size(), 1);
    columns = static_cast<std::int64_t>(code_points.size());
  } else {
    std::size_t taken = 0;
    for (const char code : shape) {
      const int value_of_code = static_cast<unsigned char>(code) - 48;
      Check(value_of_code >= 0 && value_of_code <= 63,
            "a row's shape holds a character that is no cell");
      cell_code_points.push_back((value_of_code >> 1) + 1);
      columns += (value_of_code & 1) + 1;
      taken += static_cast<std::size_t>(cell_code_points.back());
    }
    Check(taken == code_points.size(),
          "a row's shape does not add up to its text's code points");
  }
  Check(columns <= width, "a row is wider than the reel");

  // Each cell's style.
  std::vector<std::size_t> cell_styles(cell_code_points.size(), 0);
  std::string runs_key;
  if (runs != nullptr && !runs->items.empty()) {
    Check(runs->items.size() % 2 == 0, "a row's runs are not pairs");
    std::size_t cell = 0;
    for (std::size_t k = 0; k < runs->items.size(); k += 2) {
      const auto style = static_cast<std::size_t>(IntegerIn(
          runs->items[k], 0, static_cast<std::int64_t>(styles.size()) - 1,
          "a row's run names no style"));
      const auto cells = static_cast<std::size_t>(IntegerIn(
          runs->items[k + 1], 1, static_cast<std::int64_t>(cell_styles.size()),
          "a row's run covers no cells or too many"));
      Check(cell + cells <= cell_styles.size(),
            "a row's runs cover more cells than it has");
      std::fill_n(cell_styles.begin() + static_cast<std::ptrdiff_t>(cell),
                  cells, style);
      cell += cells;
    }
    Check(cell == cell_styles.size(), "a row's runs do not cover its cells");
  }
  // A plain blank at the end is the padding's, so the row leaves it out.
  if (!cell_code_points.empty() && cell_code_points.back() == 1 &&
      code_points.back() == U' ') {
    const PageStyle& style = styles[cell_styles.back()];
    Check(style.background != -1 || (style.flags & (8 | 16 | 32)) != 0,
          "a row ends in a plain blank");
  }

  // What the row stands for, however spelled: text, shape and styles,
  // each left empty when it is the plain one.
  std::string key = row.text;
  key += '\0';
  if (std::any_of(cell_code_points.begin(), cell_code_points.end(),
                  [](int n) { return n != 1; }) ||
      columns != static_cast<std::int64_t>(cell_code_points.size())) {
    key += shape;
  }
  key += '\0';
  if (std::any_of(cell_styles.begin(), cell_styles.end(),
                  [](std::size_t s) { return s != 0; })) {
    for (const std::size_t style : cell_styles) key += NumberText(style) + ',';
  }
  Check(distinct.insert(std::move(key)).second, "two rows stand for one row");
  return row;
}

// Reads frame `frame`'s string of row tokens into row indexes.
std::vector<std::size_t> ReadFrame(std::string_view tokens, std::size_t frame,
                                   std::size_t height, std::size_t row_count,
                                   const std::vector<std::size_t>* before,
                                   std::size_t& introduced) {
  std::vector<std::size_t> rows;
  for (std::size_t i = 0; i < tokens.size();) {
    Check(rows.size() < height, "a frame has more rows than the height");
    const char token = tokens[i];
    if (token == '.') {
      Check(frame > 0 && before != nullptr, "a '.' in the first frame");
      rows.push_back((*before)[rows.size()]);
      ++i;
    } else if (token == '+') {
      Check(introduced < row_count, "a '+' introduces a row there is not");
      rows.push_back(introduced++);
      ++i;
    } else {
      std::size_t index = 0;
      const std::size_t start = i;
      for (; i < tokens.size() && tokens[i] != ','; ++i) {
        const char digit = tokens[i];
        Check((digit >= '0' && digit <= '9') || (digit >= 'a' && digit <= 'z'),
              "a frame's row index is not base 36");
        Check(index < row_count, "a frame's row index is too large");
        index = index * 36 + static_cast<std::size_t>(
                                 digit <= '9' ? digit - '0' : digit - 'a' + 10);
      }
      Check(i < tokens.size() && i > start,
            "a frame's row index is not closed");
      Check(tokens[start] != '0' || i == start + 1,
            "a frame's row index has a leading zero");
      Check(index < introduced, "a frame names a row not yet introduced");
      rows.push_back(index);
      ++i;
    }
  }
  Check(rows.size() == height, "a frame has fewer rows than the height");
  return rows;
}

// Checks the reel's data against player/README.md and returns it.
PageReel ReadReelData(std::string_view json) {
  const JsonValue root = JsonReader(json).Document();
  Check(root.kind == JsonValue::Kind::kObject, "the reel data is no object");
  constexpr std::array<std::string_view, 11> kMembers = {
      "version", "title",  "width", "height", "tick",     "loop",
      "poster",  "styles", "rows",  "frames", "durations"};
  Check(root.members.size() == kMembers.size(),
        "the reel data has other members than its eleven");
  const auto member = [&](std::string_view name) -> const JsonValue& {
    for (const JsonMember& each : root.members) {
      if (each.name == name) return each.value;
    }
    Fail("the reel data lacks one of its members");
  };
  for (const JsonMember& each : root.members) {
    Check(std::find(kMembers.begin(), kMembers.end(), each.name) !=
              kMembers.end(),
          "the reel data has a member it should not");
  }

  PageReel reel;
  IntegerIn(member("version"), 1, 1, "the reel data's version is not 1");
  reel.title = StringOf(member("title"), "the reel's title is no string");
  reel.width = IntegerIn(member("width"), 0, kMaxPlayerLinesPerFrame,
                         "the reel's width is not 0-1000");
  reel.height = IntegerIn(member("height"), 1, kMaxPlayerLinesPerFrame,
                          "the reel's height is not 1-1000");
  reel.tick = IntegerIn(member("tick"), kMinDelay, kMaxDelay,
                        "the reel's tick is not 1-10000");
  const JsonValue& loop = member("loop");
  if (loop.kind == JsonValue::Kind::kString) {
    Check(loop.text == "forever" || loop.text == "once",
          "the reel's loop is neither \"forever\" nor \"once\"");
    reel.loop.kind = loop.text == "forever" ? LoopSetting::Kind::kForever
                                            : LoopSetting::Kind::kOnce;
  } else {
    reel.loop.kind = LoopSetting::Kind::kTimes;
    reel.loop.times =
        IntegerIn(loop, 1, INT64_MAX, "the reel's loop is no text nor a count");
  }

  const JsonValue& styles_json = ArrayOf(member("styles"), "no style array");
  Check(!styles_json.items.empty(), "the reel has no style 0");
  std::vector<PageStyle> styles;
  for (const JsonValue& style : styles_json.items) {
    styles.push_back(ReadStyle(style));
  }
  Check(styles[0].foreground == -1 && styles[0].background == -1 &&
            styles[0].flags == 0,
        "style 0 is not [-1, -1, 0]");

  std::unordered_set<std::string> distinct;
  for (const JsonValue& row : ArrayOf(member("rows"), "no row array").items) {
    reel.rows.push_back(ReadRow(row, styles, reel.width, distinct));
  }

  const JsonValue& frames = ArrayOf(member("frames"), "no frame array");
  Check(!frames.items.empty(), "the reel has no frame");
  std::size_t introduced = 0;
  for (std::size_t f = 0; f < frames.items.size(); ++f) {
    reel.frames.push_back(
        ReadFrame(StringOf(frames.items[f], "a frame is no string"), f,
                  static_cast<std::size_t>(reel.height), reel.rows.size(),
                  f > 0 ? &reel.frames[f - 1] : nullptr, introduced));
  }
  Check(introduced == reel.rows.size(), "a row is never introduced");

  for (const JsonValue& ticks :
       ArrayOf(member("durations"), "no duration array").items) {
    reel.durations.push_back(IntegerIn(ticks, 1, kMaxFrameTicks,
                                       "a frame's duration is not 1-10000"));
  }
  Check(reel.durations.size() == reel.frames.size(),
        "not one duration per frame");
  reel.poster = IntegerIn(member("poster"), 0,
                          static_cast<std::int64_t>(reel.frames.size()) - 1,
                          "the poster frame is not one of the frames");
  return reel;
}

// The settings that the check makes from an input's bytes, and what the
// player page or the SVG should say about them.
struct PlayerChoices {
  Choices choices;
  std::string expected_title;
  int expected_tick = 300;
};

// The player page's or the SVG's settings for an input: the output, the
// lines per frame, the encoding, the road and the framing from its first
// three bytes, the title from the frame file's first bytes, and the play
// options from the frame file's size, so that inputs that differ in length
// try other ones.
PlayerChoices ReadPlayerChoices(const std::uint8_t* data,
                                std::string_view frame_file) {
  PlayerChoices player;
  Choices& choices = player.choices;
  choices = ReadChoices(data[0], data[1]);
  choices.changes_between_passes = false;
  ConversionSettings& settings = choices.settings;
  settings.format = data[0] >= 150 ? OutputFormat::kSvg : OutputFormat::kPlayer;
  constexpr std::array<EncodingChoice, 4> kEncodings = {
      EncodingChoice::kAuto, EncodingChoice::kUtf8,
      EncodingChoice::kWindows1252, EncodingChoice::kAuto};
  settings.encoding = kEncodings[data[1] & 3];
  ReadFraming(data[2], settings);

  // The title is the frame file's first bytes. The page shows it as a row
  // of text: printable ASCII without a trailing blank as it is, anything
  // else as valid UTF-8 without a control character (checked on its own).
  settings.title = frame_file.substr(0, 16);
  const std::string_view title = settings.title;
  const bool plain =
      std::all_of(title.begin(), title.end(),
                  [](char byte) { return byte >= 0x20 && byte < 0x7F; }) &&
      !title.ends_with(' ');
  // A page without a title of its own is named after the frame file.
  player.expected_title = title.empty() ? std::string("frames.txt")
                          : plain       ? settings.title
                                        : std::string();
  const std::size_t length = frame_file.size();
  constexpr std::array<LoopSetting::Kind, 3> kLoops = {
      LoopSetting::Kind::kForever, LoopSetting::Kind::kOnce,
      LoopSetting::Kind::kTimes};
  settings.loop = {kLoops[length % 3],
                   static_cast<std::int64_t>(1 + length / 3 % 4)};
  settings.poster_frame = static_cast<std::int64_t>(1 + length / 12 % 6);
  // One SVG in seven is a still, of a frame that may lie past the last.
  if (settings.format == OutputFormat::kSvg && length % 7 == 6) {
    settings.still_frame = static_cast<std::int64_t>(1 + length / 7 % 5);
  }
  struct Delay {
    std::string_view text;
    int tick;
  };
  constexpr std::array<Delay, 5> kDelays = {
      {{"300", 300}, {"1", 1}, {"10000", 10000}, {"$64", 100}, {"  67", 67}}};
  const Delay& delay = kDelays[length / 72 % kDelays.size()];
  settings.delay_text.Assign(delay.text);
  player.expected_tick = delay.tick;
  return player;
}

// The frame file's data as the player reads its lines: up to the first
// 0x1A, without a UTF-8 byte order mark when it reads the file as UTF-8.
std::string_view PlayerLineData(std::string_view frame_file,
                                EncodingChoice encoding) {
  std::string_view data = frame_file.substr(
      0, std::min(frame_file.find('\x1A'), frame_file.size()));
  const bool utf8 = encoding == EncodingChoice::kUtf8 ||
                    (encoding == EncodingChoice::kAuto && ValidUtf8(data));
  if (utf8 && data.starts_with("\xEF\xBB\xBF")) data.remove_prefix(3);
  return data;
}

bool HasLineLongerThan255(std::string_view data) {
  std::size_t length = 0;
  for (const char byte : data) {
    length = byte == '\r' || byte == '\n' ? 0 : length + 1;
    if (length > 255) return true;
  }
  return false;
}

// Only printable ASCII and line ends: each byte a cell of its own.
bool IsPlainText(std::string_view bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](char byte) {
    return (byte >= 0x20 && byte <= 0x7E) || byte == '\r' || byte == '\n';
  });
}

void CheckPlayerPage(std::string_view frame_file, const PlayerChoices& player,
                     const Converted& converted) {
  const ConversionSettings& settings = player.choices.settings;
  const PageValues values = FilledPlaceholders(converted.page);

  Check(values.policy.find_first_of("\"<>&") == std::string_view::npos,
        "the page's policy holds a byte its attribute cannot");
  const auto names = [&](std::string_view directive, std::string_view hash) {
    const std::string source =
        std::string(directive) + " '" + std::string(hash) + "'";
    return values.policy.find(source) != std::string_view::npos;
  };
  Check(names("default-src", "none") &&
            names("script-src", player::kScriptHash) &&
            names("style-src", player::kStyleHash),
        "the page's policy does not name the script's and the style's hashes");

  const std::string title = UnescapeHtmlTitle(values.title);
  const PageReel reel = ReadReelData(Gunzip(DecodeBase64(values.data)));
  Check(title == reel.title, "the page's title and the data's differ");
  if (!player.expected_title.empty()) {
    Check(title == player.expected_title, "the page's title is another");
  }
  Check(IsControlFreeUtf8(title), "the page's title is no UTF-8 text");

  const RunResult& run = converted.run;
  const auto frames = static_cast<std::int64_t>(reel.frames.size());
  Check(reel.width == run.frame_width && reel.height == run.frame_height &&
            frames == std::max<std::int64_t>(run.frame_count, 1),
        "the data's size is not the run's");
  Check(reel.tick == player.expected_tick, "the data's tick is another");
  Check(reel.loop.kind == settings.loop.kind &&
            (reel.loop.kind != LoopSetting::Kind::kTimes ||
             reel.loop.times == settings.loop.times),
        "the data's loop is another");
  Check(reel.poster ==
            std::clamp<std::int64_t>(settings.poster_frame, 1, frames) - 1,
        "the data's poster frame is another");

  // The frames as the independent line splitter makes them, each of at
  // most as many rows as the player keeps.
  const std::string_view data = PlayerLineData(frame_file, settings.encoding);
  ExpectedReel expected = FrameTheLines(SplitLines(data), settings);
  for (std::vector<std::string>& rows : expected.frames) {
    rows.resize(std::min<std::size_t>(rows.size(), kMaxPlayerLinesPerFrame));
  }
  const std::int64_t height =
      std::min(expected.height, kMaxPlayerLinesPerFrame);
  // A reel of no frames is written as one frame of empty rows.
  if (expected.frames.empty()) {
    expected.frames.emplace_back();
    expected.ticks.assign(1, 1);
  }
  Check(reel.frames.size() == expected.frames.size(),
        "the data has another number of frames than the frame file");
  Check(reel.height == height, "the data's height is not the frame file's");
  // A count line longer than 255 bytes reads as a number to the player
  // and not to the splitter, which cuts it.
  if (HasLineLongerThan255(data)) return;
  Check(std::equal(reel.durations.begin(), reel.durations.end(),
                   expected.ticks.begin(), expected.ticks.end()),
        "the data's durations are not the frame file's");

  if (!IsPlainText(data)) return;
  std::size_t width = 0;
  for (std::size_t f = 0; f < expected.frames.size(); ++f) {
    std::vector<std::string> rows = expected.frames[f];
    for (std::string& row : rows) {
      row.erase(std::min(row.size(), row.find_last_not_of(' ') + 1));
      width = std::max(width, row.size());
    }
    rows.resize(static_cast<std::size_t>(height));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const PageRow& shown = reel.rows[reel.frames[f][r]];
      Check(shown.plain, "a row of plain text is not spelled as a string");
      Check(shown.text == rows[r], "a row is not the frame file's line");
    }
  }
  Check(reel.width == static_cast<std::int64_t>(width),
        "the data's width is not the longest row's");
}

// A player page or an SVG (`format`) of a different file, made between two
// conversions of the same input, so that anything a conversion leaves
// behind for the next makes the two outputs differ.
void ConvertSomethingElseAsCells(OutputFormat format) {
  static const std::string* other = [] {
    auto* text = new std::string;
    for (int k = 0; k < 12; ++k) {
      *text +=
          "\x1B[3" + std::to_string(1 + k % 7) + "m\xE2\x96\x88\xE7\x8C\xAB";
      *text += std::string(static_cast<std::size_t>(k % 5), '\t') + "e\xCC\x81";
      *text += k % 4 == 3 ? "\n%\n" : "\r\n";
    }
    return text;
  }();
  Choices choices;
  choices.settings.format = format;
  choices.settings.separated = true;
  choices.settings.separator.Assign("%");
  choices.settings.title = "<other>";
  (void)ConvertInMemory(*other, *other, choices);
}

// ---------------------------------------------------------------------------
// The SVG.

// Whether XML 1.0 lets a document hold `code_point`: tab, LF, CR and the
// characters from U+0020 on, but no surrogate, U+FFFE or U+FFFF.
bool IsXmlCharacter(char32_t code_point) {
  return code_point == 0x9 || code_point == 0xA || code_point == 0xD ||
         (code_point >= 0x20 && code_point <= 0xD7FF) ||
         (code_point >= 0xE000 && code_point <= 0xFFFD) ||
         (code_point >= 0x10000 && code_point <= 0x10FFFF);
}

// One node of an SVG as the strict reader below reads it: an element, or
// character data when `name` is empty.
struct XmlNode {
  static constexpr std::size_t kNoParent = std::size_t(-1);

  std::string name;
  // Names and values, the values' references read.
  std::vector<std::pair<std::string, std::string>> attributes;
  // Character data, its references read.
  std::string text;
  std::size_t parent = kNoParent;
  std::vector<std::size_t> children;
  // Where the start tag and the end tag stand among all tags, counted from
  // the start of the file; an empty-element tag is both.
  std::size_t opened = 0;
  std::size_t closed = 0;
};

const std::string* AttributeOf(const XmlNode& node, std::string_view name) {
  for (const auto& [each, value] : node.attributes) {
    if (each == name) return &value;
  }
  return nullptr;
}

// Reads an SVG as a subset of XML 1.0 and fails on anything outside it:
// the file is UTF-8 of characters XML allows, opens with an XML
// declaration and holds one root element; attribute values stand in double
// quotes; the only references are the five predefined entities and
// character references to characters XML allows; there is no comment,
// CDATA section, DOCTYPE or processing instruction, and character data
// never holds "]]>". Names are ASCII, which is all an SVG of the writer
// uses.
class XmlReader {
 public:
  explicit XmlReader(std::string_view text) : text_(text) {}

  // The nodes, the root element first.
  std::vector<XmlNode> Document() {
    char32_t code_point = 0;
    for (std::size_t i = 0; i < text_.size();) {
      Check(NextCodePoint(text_, i, code_point) && IsXmlCharacter(code_point),
            "the SVG is not UTF-8 of characters XML allows");
    }
    Declaration();
    SkipBlanks();
    std::vector<std::size_t> open;
    if (StartTag(XmlNode::kNoParent)) open.push_back(0);
    while (!open.empty()) {
      Check(!AtEnd(), "the SVG ends inside an element");
      if (Peek() != '<') {
        CharacterData(open.back());
        continue;
      }
      Check(at_ + 1 < text_.size(), "the SVG ends inside a tag");
      const char next = text_[at_ + 1];
      Check(next != '!', "the SVG holds a comment, CDATA or a DOCTYPE");
      Check(next != '?', "the SVG holds a processing instruction");
      if (next == '/') {
        EndTag(open.back());
        open.pop_back();
        continue;
      }
      Check(open.size() < kDeepest, "the SVG's elements nest too deep");
      if (StartTag(open.back())) open.push_back(nodes_.size() - 1);
    }
    SkipBlanks();
    Check(AtEnd(), "the SVG holds more than its root element");
    return std::move(nodes_);
  }

 private:
  // The SVG nests about ten deep; the limit keeps the checks' recursion
  // small.
  static constexpr std::size_t kDeepest = 32;

  bool AtEnd() const { return at_ >= text_.size(); }
  char Peek() const { return text_[at_]; }

  // Skips XML's blanks; true when there was one.
  bool SkipBlanks() {
    const std::size_t start = at_;
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\n' ||
                        Peek() == '\r'))
      ++at_;
    return at_ > start;
  }

  bool TakeWord(std::string_view word) {
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  void Declaration() {
    Check(TakeWord("<?xml"), "the SVG does not open with an XML declaration");
    Check(SkipBlanks() && TakeWord("version=\"1.0\""),
          "the XML declaration names no version 1.0");
    if (SkipBlanks() && TakeWord("encoding=")) {
      Check(TakeWord("\"UTF-8\""), "the XML declaration names no UTF-8");
      SkipBlanks();
    }
    Check(TakeWord("?>"), "the XML declaration is not closed");
  }

  static bool IsNameStart(char byte) {
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           byte == '_' || byte == ':';
  }

  std::string Name() {
    const std::size_t start = at_;
    Check(!AtEnd() && IsNameStart(Peek()), "an XML name starts with no letter");
    while (!AtEnd() &&
           (IsNameStart(Peek()) || (Peek() >= '0' && Peek() <= '9') ||
            Peek() == '-' || Peek() == '.'))
      ++at_;
    return std::string(text_.substr(start, at_ - start));
  }

  std::size_t Add(XmlNode node) {
    const std::size_t index = nodes_.size();
    if (node.parent != XmlNode::kNoParent) {
      nodes_[node.parent].children.push_back(index);
    }
    nodes_.push_back(std::move(node));
    return index;
  }

  // The reference at `at_`, read.
  std::string Reference() {
    struct Named {
      std::string_view name;
      char byte;
    };
    constexpr Named kNamed[] = {{"&amp;", '&'},
                                {"&lt;", '<'},
                                {"&gt;", '>'},
                                {"&quot;", '"'},
                                {"&apos;", '\''}};
    for (const Named& named : kNamed) {
      if (TakeWord(named.name)) return std::string(1, named.byte);
    }
    Check(TakeWord("&#"), "an & that starts no reference XML predefines");
    const bool hex = TakeWord("x");
    char32_t value = 0;
    std::size_t digits = 0;
    for (; !AtEnd() && Peek() != ';'; ++at_, ++digits) {
      const char byte = Peek();
      int digit = -1;
      if (byte >= '0' && byte <= '9') digit = byte - '0';
      if (hex && byte >= 'a' && byte <= 'f') digit = byte - 'a' + 10;
      if (hex && byte >= 'A' && byte <= 'F') digit = byte - 'A' + 10;
      Check(digit >= 0, "a character reference holds a byte that is no digit");
      value = std::min<char32_t>(
          value * (hex ? 16 : 10) + static_cast<char32_t>(digit), 0x110000);
    }
    Check(digits > 0 && TakeWord(";"), "a character reference is not closed");
    Check(IsXmlCharacter(value),
          "a character reference to a character XML does not allow");
    std::string out;
    AppendUtf8(out, value);
    return out;
  }

  // Reads the start tag at `at_`, of a child of `parent`; true when content
  // and an end tag follow, false for an empty-element tag.
  bool StartTag(std::size_t parent) {
    Check(TakeWord("<"), "the SVG holds no root element");
    XmlNode node;
    node.name = Name();
    node.parent = parent;
    node.opened = tags_++;
    for (;;) {
      const bool blank = SkipBlanks();
      Check(!AtEnd(), "the SVG ends inside a start tag");
      if (TakeWord("/>")) {
        node.closed = node.opened;
        Add(std::move(node));
        return false;
      }
      if (TakeWord(">")) {
        Add(std::move(node));
        return true;
      }
      Check(blank, "an attribute does not follow a blank");
      std::string name = Name();
      Check(AttributeOf(node, name) == nullptr,
            "an element has an attribute twice");
      SkipBlanks();
      Check(TakeWord("="), "an attribute without =");
      SkipBlanks();
      Check(TakeWord("\""), "an attribute value not in double quotes");
      std::string value;
      for (;;) {
        Check(!AtEnd(), "an attribute value is not closed");
        const char byte = Peek();
        if (byte == '"') break;
        Check(byte != '<', "a raw < in an attribute value");
        if (byte == '&') {
          value += Reference();
        } else {
          value += byte;
          ++at_;
        }
      }
      ++at_;
      node.attributes.emplace_back(std::move(name), std::move(value));
    }
  }

  void EndTag(std::size_t element) {
    at_ += 2;
    Check(Name() == nodes_[element].name,
          "an end tag does not match its start tag");
    SkipBlanks();
    Check(TakeWord(">"), "an end tag is not closed");
    nodes_[element].closed = tags_++;
  }

  void CharacterData(std::size_t parent) {
    const std::size_t end = std::min(text_.find('<', at_), text_.size());
    Check(text_.substr(at_, end - at_).find("]]>") == std::string_view::npos,
          "character data holds ]]>");
    XmlNode node;
    node.parent = parent;
    while (at_ < end) {
      if (Peek() == '&') {
        node.text += Reference();
      } else {
        node.text += Peek();
        ++at_;
      }
    }
    Add(std::move(node));
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::size_t tags_ = 0;
  std::vector<XmlNode> nodes_;
};

// The character data under `node`, in order.
std::string TextUnder(const std::vector<XmlNode>& nodes, std::size_t node) {
  if (nodes[node].name.empty()) return nodes[node].text;
  std::string text;
  for (const std::size_t child : nodes[node].children) {
    text += TextUnder(nodes, child);
  }
  return text;
}

// The element children of `node` named `name`.
std::vector<std::size_t> ChildrenNamed(const std::vector<XmlNode>& nodes,
                                       std::size_t node,
                                       std::string_view name) {
  std::vector<std::size_t> found;
  for (const std::size_t child : nodes[node].children) {
    if (nodes[child].name == name) found.push_back(child);
  }
  return found;
}

// A decimal integer without sign or leading zero, of at most 18 digits.
std::optional<std::int64_t> PlainInteger(std::string_view text) {
  if (text.empty() || text.size() > 18 || (text.size() > 1 && text[0] == '0'))
    return std::nullopt;
  std::int64_t value = 0;
  for (const char digit : text) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value = value * 10 + (digit - '0');
  }
  return value;
}

std::int64_t IntegerAttribute(const XmlNode& node, std::string_view name,
                              const char* what) {
  const std::string* value = AttributeOf(node, name);
  Check(value != nullptr, what);
  const std::optional<std::int64_t> number = PlainInteger(*value);
  Check(number.has_value(), what);
  return *number;
}

// A length in tenths, as "8.4" or "84".
std::optional<std::int64_t> Tenths(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::optional<std::int64_t> whole = PlainInteger(text.substr(0, point));
  if (!whole) return std::nullopt;
  if (point == std::string_view::npos) return *whole * 10;
  if (point + 2 != text.size() || text[point + 1] < '1' ||
      text[point + 1] > '9') {
    return std::nullopt;
  }
  return *whole * 10 + (text[point + 1] - '0');
}

std::string TenthsText(std::int64_t tenths) {
  return NumberText(tenths / 10) +
         (tenths % 10 != 0 ? "." + NumberText(tenths % 10) : "");
}

// A keyframe's percentage in millionths of a percent: digits without a
// leading zero, then at most six decimals.
std::optional<std::int64_t> PercentMillionths(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::optional<std::int64_t> whole = PlainInteger(text.substr(0, point));
  if (!whole || *whole > 100) return std::nullopt;
  std::int64_t value = *whole * 1'000'000;
  if (point == std::string_view::npos) return value;
  const std::string_view decimals = text.substr(point + 1);
  if (decimals.empty() || decimals.size() > 6) return std::nullopt;
  std::int64_t scale = 100'000;
  for (const char digit : decimals) {
    if (digit < '0' || digit > '9') return std::nullopt;
    value += (digit - '0') * scale;
    scale /= 10;
  }
  return value;
}

// Safety, for an SVG that a README shows in an <img> and that a page may
// inline: only the elements the writer uses, no event attribute, every
// reference one to an element of the file that ends before it (so that
// no reference loops), and a style that loads nothing and cannot end an
// HTML <style> element around it.
void CheckSvgSafety(const std::vector<XmlNode>& nodes,
                    const std::unordered_map<std::string, std::size_t>& ids) {
  constexpr std::array<std::string_view, 7> kForbidden = {
      "script",        "foreignObject", "animate",         "set",
      "animateMotion", "animateColor",  "animateTransform"};
  constexpr std::array<std::string_view, 9> kAllowed = {
      "svg", "title", "style", "defs", "g", "text", "tspan", "use", "rect"};
  std::size_t styles = 0;
  for (const XmlNode& node : nodes) {
    if (node.name.empty()) continue;
    Check(std::find(kForbidden.begin(), kForbidden.end(), node.name) ==
              kForbidden.end(),
          "the SVG holds a script, a foreignObject or a SMIL element");
    Check(std::find(kAllowed.begin(), kAllowed.end(), node.name) !=
              kAllowed.end(),
          "the SVG holds an element the writer does not use");
    for (const auto& [name, value] : node.attributes) {
      Check(
          name.size() < 2 || (name[0] | 0x20) != 'o' || (name[1] | 0x20) != 'n',
          "the SVG holds an event attribute");
      Check(value.find("url(") == std::string::npos,
            "an attribute of the SVG names a url(");
      if (name != "href" && name != "xlink:href") continue;
      Check(value.size() > 1 && value[0] == '#',
            "an href is no reference into the SVG");
      const auto target = ids.find(value.substr(1));
      Check(target != ids.end(), "an href names an id the SVG lacks");
      Check(nodes[target->second].closed < node.opened,
            "an href names an element that does not end before it");
    }
    if (node.name != "style") continue;
    ++styles;
    std::string css;
    for (const std::size_t child : node.children) {
      Check(nodes[child].name.empty(), "the SVG's style holds an element");
      css += nodes[child].text;
    }
    std::transform(css.begin(), css.end(), css.begin(), [](char byte) {
      return byte >= 'A' && byte <= 'Z' ? static_cast<char>(byte | 0x20) : byte;
    });
    for (const std::string_view word :
         {"url(", "@import", "@font-face", "</"}) {
      Check(css.find(word) == std::string::npos,
            "the SVG's style loads something or could end an HTML style");
    }
    // An escape could spell any of those words.
    Check(css.find('\\') == std::string::npos,
          "the SVG's style holds a CSS escape");
  }
  Check(styles == 1, "the SVG does not hold one style");
}

// The frames of one chunk of the SVG.
constexpr std::int64_t kChunkFrames = 32;

// The animation's keyframes, one @keyframes a chunk: hidden (and out of
// the drawing) until its first frame, then each of its frames at its start
// as the chunk's frame number, strictly later each, hidden again when the
// next chunk shows, the last chunk's last frame held at 100%. A frame drawn
// whole after the first of its chunk names itself the base too. Under
// reduced motion one of a chunk's frames stands still. Returns whether
// each frame is drawn whole.
std::vector<bool> CheckKeyframes(std::string_view css, std::int64_t frames) {
  std::vector<bool> whole(static_cast<std::size_t>(frames), false);
  std::int64_t previous = -1;
  const auto percent_before = [&](std::string_view& rest) {
    const std::size_t percent_sign = rest.find('%');
    Check(percent_sign != std::string_view::npos,
          "the keyframes end before every frame has its own");
    const std::optional<std::int64_t> percent =
        PercentMillionths(rest.substr(0, percent_sign));
    Check(percent.has_value(),
          "a keyframe's percentage is no number of at most six decimals");
    rest.remove_prefix(percent_sign + 1);
    return *percent;
  };
  const auto expect = [](std::string_view& rest, const std::string& text,
                         const char* what) {
    Check(rest.starts_with(text), what);
    rest.remove_prefix(text.size());
  };
  for (std::int64_t first = 0; first < frames; first += kChunkFrames) {
    const std::int64_t end = std::min(first + kChunkFrames, frames);
    const std::string open =
        "@keyframes c" + NumberText(first / kChunkFrames) + "{";
    const std::size_t at = css.find(open);
    Check(at != std::string_view::npos &&
              css.find(open, at + 1) == std::string_view::npos,
          "the SVG's style does not hold one @keyframes for a chunk");
    std::string_view rest = css.substr(at + open.size());
    if (first > 0) {
      expect(rest, "0%{visibility:hidden;display:none}",
             "a chunk is not hidden at first");
    }
    std::int64_t base = 0;
    for (std::int64_t f = first; f < end; ++f) {
      const std::int64_t percent = percent_before(rest);
      Check(f > 0 || percent == 0, "the first keyframe is not at 0%");
      // A chunk shows at the offset at which the one before it hides.
      Check(f == first ? percent >= previous : percent > previous,
            "the keyframes' percentages do not increase");
      previous = percent;
      if (f == first) {
        expect(rest,
               f > 0 ? "{visibility:visible;display:inline}"
                     : "{visibility:visible}",
               "a chunk does not show at its first frame");
        whole[static_cast<std::size_t>(f)] = true;
        continue;
      }
      const std::string number = NumberText(f - first);
      expect(rest, "{--n:" + number, "a keyframe does not show its frame");
      if (rest.starts_with(";--b:" + number + "}")) {
        rest.remove_prefix(number.size() + 5);
        whole[static_cast<std::size_t>(f)] = true;
        base = f - first;
      }
      expect(rest, "}", "a keyframe says more than its frame and base");
    }
    const std::int64_t percent = percent_before(rest);
    if (end < frames) {
      Check(percent > previous, "a chunk hides before its last frame ends");
      previous = percent;
      expect(rest, "{visibility:hidden;display:none}}",
             "a chunk is not hidden when the next one shows");
    } else {
      Check(percent == 100'000'000, "the last keyframe is not at 100%");
      expect(rest,
             "{visibility:visible;--n:" + NumberText(end - 1 - first) +
                 ";--b:" + NumberText(base) + "}}",
             "the last frame is not held at the end");
    }
  }
  Check(css.find("@keyframes c" + NumberText((frames - 1) / kChunkFrames + 1) +
                 "{") == std::string_view::npos,
        "the SVG's style holds keyframes for a chunk it has not");

  constexpr std::string_view kReduced =
      "@media (prefers-reduced-motion:reduce){.c{animation:none}"
      ".p{visibility:visible;--n:";
  const std::size_t reduced = css.find(kReduced);
  Check(reduced != std::string_view::npos,
        "the SVG does not stand still under reduced motion");
  bool one_of_the_frames = false;
  const std::string_view poster = css.substr(reduced + kReduced.size());
  for (std::int64_t k = 0; k < std::min(frames, kChunkFrames); ++k) {
    for (std::int64_t b = 0; b <= k; ++b) {
      one_of_the_frames |=
          poster.starts_with(NumberText(k) + ";--b:" + NumberText(b) + "}}");
    }
  }
  Check(one_of_the_frames,
        "the SVG shows no frame of its own under reduced motion");
  return whole;
}

// What a row of a shown frame shows as far as the check can tell: the text
// of a row drawn whole, empty for a blank row, nothing for a row drawn over
// another.
std::optional<std::string> RowText(const std::vector<XmlNode>& nodes,
                                   std::size_t row) {
  const XmlNode& node = nodes[row];
  if (node.name == "text") return TextUnder(nodes, row);
  Check(node.name == "g", "a row is neither a group, a use nor a text");
  if (node.children.empty()) return std::string();
  if (nodes[node.children.front()].name == "use") return std::nullopt;
  std::string text;
  for (const std::size_t child : ChildrenNamed(nodes, row, "text")) {
    text += TextUnder(nodes, child);
  }
  return text;
}

void CheckSvg(std::string_view frame_file, const PlayerChoices& player,
              const Converted& converted) {
  const ConversionSettings& settings = player.choices.settings;
  const std::vector<XmlNode> nodes = XmlReader(converted.page).Document();
  std::unordered_map<std::string, std::size_t> ids;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    if (const std::string* id = AttributeOf(nodes[i], "id")) {
      Check(ids.emplace(*id, i).second, "the SVG defines an id twice");
    }
  }
  CheckSvgSafety(nodes, ids);

  const XmlNode& root = nodes[0];
  const std::string* xmlns = AttributeOf(root, "xmlns");
  Check(root.name == "svg" && xmlns != nullptr &&
            *xmlns == "http://www.w3.org/2000/svg",
        "the SVG's root is no svg element of the SVG namespace");
  const std::vector<std::size_t> titles = ChildrenNamed(nodes, 0, "title");
  Check(titles.size() == 1, "the SVG does not hold one title");
  const std::string title = TextUnder(nodes, titles[0]);
  if (!player.expected_title.empty()) {
    Check(title == player.expected_title, "the SVG's title is another");
  }
  Check(IsControlFreeUtf8(title), "the SVG's title holds a control character");
  const std::string* view_box = AttributeOf(root, "viewBox");
  const std::string* root_width = AttributeOf(root, "width");
  const std::string* root_height = AttributeOf(root, "height");
  Check(view_box != nullptr && root_width != nullptr &&
            root_height != nullptr &&
            *view_box == "0 0 " + *root_width + " " + *root_height,
        "the SVG's viewBox is not its size");

  // The frames as the independent line splitter makes them, as for the
  // player page.
  const std::string_view data = PlayerLineData(frame_file, settings.encoding);
  ExpectedReel expected = FrameTheLines(SplitLines(data), settings);
  const RunResult& run = converted.run;
  Check(run.frame_count == static_cast<std::int64_t>(expected.frames.size()),
        "the run found another number of frames than the frame file holds");
  const std::int64_t height =
      std::min(expected.height, kMaxPlayerLinesPerFrame);
  Check(run.frame_height == height, "the run found another frame height");
  // A reel of no frames is drawn as one blank frame.
  if (expected.frames.empty()) {
    expected.frames.emplace_back();
    expected.ticks.assign(1, 1);
  }
  const auto expected_frames =
      static_cast<std::int64_t>(expected.frames.size());
  const std::int64_t frames = IntegerAttribute(
      root, "data-frames", "the SVG's data-frames is no count");
  Check(frames >= 1 && frames <= expected_frames,
        "the SVG shows more frames than the frame file holds, or none");
  Check(settings.still_frame == 0 || frames == 1,
        "a still SVG shows more than one frame");

  const std::int64_t line_height = IntegerAttribute(
      root, "data-line-height", "the SVG's data-line-height is no count");
  Check(line_height > 0, "the SVG's lines have no height");
  const std::vector<std::size_t> windows = ChildrenNamed(nodes, 0, "svg");
  Check(windows.size() == 1, "the SVG does not hold one window");
  const XmlNode& window = nodes[windows[0]];
  const std::int64_t screen_height = IntegerAttribute(
      window, "height", "the SVG's window has no height in px");
  Check(screen_height == std::max<std::int64_t>(height, 1) * line_height,
        "the SVG's window is not one frame high");

  // The reel: the <g class="reel"> in the window, in chunks of frames,
  // one group per frame.
  std::size_t reel = 0;
  std::size_t reels = 0;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const std::string* class_name = AttributeOf(nodes[i], "class");
    if (nodes[i].name == "g" && class_name != nullptr &&
        *class_name == "reel") {
      reel = i;
      ++reels;
    }
  }
  Check(reels == 1 && nodes[reel].opened > window.opened &&
            nodes[reel].closed < window.closed,
        "the SVG's window does not hold one reel");
  std::vector<std::size_t> shown_frames;
  const std::vector<std::size_t>& chunks = nodes[reel].children;
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    const XmlNode& chunk = nodes[chunks[c]];
    Check(chunk.name == "g", "the reel holds something but chunks");
    Check(c + 1 == chunks.size() ||
              chunk.children.size() == static_cast<std::size_t>(kChunkFrames),
          "a chunk but the last holds another number of frames");
    for (const std::size_t child : chunk.children) {
      Check(nodes[child].name == "g", "a chunk holds something but frames");
      Check(nodes[child].children.size() <= static_cast<std::size_t>(height),
            "a frame of the reel has more rows than a frame");
      shown_frames.push_back(child);
    }
  }
  Check(static_cast<std::int64_t>(shown_frames.size()) == frames,
        "the reel does not hold data-frames frames");

  std::string css;
  for (const std::size_t style : ChildrenNamed(nodes, 0, "style")) {
    css += TextUnder(nodes, style);
  }
  std::vector<bool> drawn_whole(static_cast<std::size_t>(frames), true);
  if (frames > 1) {
    drawn_whole = CheckKeyframes(css, frames);
  } else {
    Check(css.find("@keyframes") == std::string::npos &&
              css.find("animation") == std::string::npos,
          "an SVG of one frame is animated");
  }

  // As for the player page, a count line longer than 255 bytes reads as a
  // number to the converter and not to the splitter.
  if (HasLineLongerThan255(data)) return;
  if (frames > 1) {
    std::int64_t total = 0;
    for (const int ticks : expected.ticks) total += ticks;
    const LoopSetting& loop = settings.loop;
    const std::string plays =
        loop.kind == LoopSetting::Kind::kForever ? "infinite"
        : loop.kind == LoopSetting::Kind::kOnce
            ? "1 forwards"
            : NumberText(std::max<std::int64_t>(loop.times, 1)) + " forwards";
    Check(css.find(".c{visibility:hidden;animation:" +
                   NumberText(total * player.expected_tick) + "ms step-end " +
                   plays + "}") != std::string::npos,
          "the SVG's animation does not last the frame file's ticks");
  }

  if (!IsPlainText(data)) return;
  std::size_t width = 0;
  for (std::vector<std::string>& rows : expected.frames) {
    rows.resize(static_cast<std::size_t>(height));
    for (std::string& row : rows) {
      row.erase(std::min(row.size(), row.find_last_not_of(' ') + 1));
      width = std::max(width, row.size());
    }
  }
  const std::string* cell_width_text = AttributeOf(root, "data-cell-width");
  const std::optional<std::int64_t> cell_width =
      cell_width_text != nullptr ? Tenths(*cell_width_text) : std::nullopt;
  const std::string* window_width = AttributeOf(window, "width");
  Check(
      cell_width.has_value() && window_width != nullptr &&
          *window_width == TenthsText(std::max<std::int64_t>(
                                          static_cast<std::int64_t>(width), 1) *
                                      *cell_width),
      "the SVG's window is not as wide as the longest row");

  // What each shown frame's rows show, where the check can tell. A frame
  // drawn as its changes leaves the rows it does not draw (empty groups, or
  // none at the bottom) as the frame before showed them; a row it draws is
  // drawn over that row.
  std::vector<std::vector<std::optional<std::string>>> shown;
  for (std::size_t j = 0; j < shown_frames.size(); ++j) {
    const std::size_t frame = shown_frames[j];
    const bool whole = drawn_whole[j];
    std::vector<std::optional<std::string>> rows(
        static_cast<std::size_t>(height), std::string());
    if (!whole) rows = shown.back();
    const std::vector<std::size_t>& children = nodes[frame].children;
    for (std::size_t r = 0; r < children.size(); ++r) {
      std::size_t row = children[r];
      if (!whole) {
        if (nodes[row].name != "g" || !nodes[row].children.empty()) {
          rows[r] = std::nullopt;
        }
        continue;
      }
      if (nodes[row].name == "use") {
        // The safety check has found every href's element.
        const std::string* href = AttributeOf(nodes[row], "href");
        Check(href != nullptr, "a frame's use names no row");
        row = ids.at(href->substr(1));
        Check(nodes[row].parent != XmlNode::kNoParent &&
                  nodes[nodes[row].parent].name == "defs",
              "a frame uses a row that is not defined in <defs>");
      }
      rows[r] = RowText(nodes, row);
    }
    shown.push_back(std::move(rows));
  }
  // Each frame's rows as a number, alike frames alike, so that a file of
  // many alike frames is compared quickly; a shown frame with a row drawn
  // over another has none and is compared row by row.
  std::unordered_map<std::string, int> contents;
  std::vector<int> expected_content;
  for (const std::vector<std::string>& rows : expected.frames) {
    std::string key;
    for (const std::string& row : rows) key += row + '\0';
    expected_content.push_back(
        contents.emplace(std::move(key), static_cast<int>(contents.size()))
            .first->second);
  }
  constexpr int kRowsDrawnOver = -1;
  constexpr int kNoFrameOfTheFile = -2;
  std::vector<int> shown_content;
  for (const std::vector<std::optional<std::string>>& rows : shown) {
    std::string key;
    bool known = true;
    for (const std::optional<std::string>& row : rows) {
      known = known && row.has_value();
      if (known) key += *row + '\0';
    }
    const auto found = contents.find(key);
    shown_content.push_back(!known                    ? kRowsDrawnOver
                            : found != contents.end() ? found->second
                                                      : kNoFrameOfTheFile);
  }
  const auto matches = [&](std::size_t j, std::size_t i) {
    if (shown_content[j] != kRowsDrawnOver) {
      return shown_content[j] == expected_content[i];
    }
    for (std::size_t r = 0; r < shown[j].size(); ++r) {
      if (shown[j][r] && *shown[j][r] != expected.frames[i][r]) return false;
    }
    return true;
  };
  if (settings.still_frame > 0) {
    const auto still = static_cast<std::size_t>(
        std::clamp<std::int64_t>(settings.still_frame, 1, expected_frames) - 1);
    Check(matches(0, still), "the still SVG shows another frame");
    return;
  }
  // The shown frames are the frame file's, a frame joined to the one before
  // it where the two are alike. Which alike frames are joined depends on
  // how the rows were read, so every way is followed: a run of alike frames
  // of the file is shown as 1 to all of its frames, and `ways` holds how
  // many shown frames the runs so far can have taken.
  std::vector<std::size_t> ways = {0};
  for (std::size_t first = 0; first < expected.frames.size();) {
    std::size_t length = 1;
    while (first + length < expected.frames.size() &&
           expected_content[first + length] == expected_content[first]) {
      ++length;
    }
    // From a shown frame p on, `alike[p - low]` frames match the run; the
    // run then takes 1 to that many of them, at most its length.
    const std::size_t low = ways.front();
    const std::size_t high = std::min(ways.back() + length, shown.size());
    std::vector<std::size_t> alike(high - low + 1, 0);
    for (std::size_t p = high; p-- > low;) {
      if (matches(p, first)) alike[p - low] = 1 + alike[p + 1 - low];
    }
    // How many of the ways reach each count, as differences.
    std::vector<std::int64_t> reached(high - low + 2, 0);
    for (const std::size_t p : ways) {
      const std::size_t most = std::min(alike[p - low], length);
      if (most == 0) continue;
      ++reached[p + 1 - low];
      --reached[p + most + 1 - low];
    }
    ways.clear();
    std::int64_t open = 0;
    for (std::size_t k = 0; k < reached.size(); ++k) {
      open += reached[k];
      if (open > 0) ways.push_back(low + k);
    }
    Check(!ways.empty(),
          "the SVG shows other frames than the frame file holds");
    first += length;
  }
  Check(ways.back() == shown.size(),
        "the SVG shows other frames than the frame file holds");
}

void CheckCellConversion(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  const std::string_view frame_file(reinterpret_cast<const char*>(data) + 3,
                                    size - 3);
  const PlayerChoices player = ReadPlayerChoices(data, frame_file);
  const Choices& choices = player.choices;
  const Converted first = ConvertInMemory(frame_file, frame_file, choices);
  Check(first.run.status.ok(), "the run failed on a readable frame file");
  const bool svg = choices.settings.format == OutputFormat::kSvg;
  if (svg) {
    CheckSvg(frame_file, player, first);
  } else {
    CheckPlayerPage(frame_file, player, first);
  }
  ConvertSomethingElseAsCells(choices.settings.format);
  const Converted again =
      choices.road == Road::kRealFiles
          ? ConvertOnDisk(frame_file, choices)
          : ConvertInMemory(frame_file, frame_file, choices);
  Check(again.run.status.ok(), "the run failed on a readable frame file");
  Check(again.page == first.page,
        svg ? "the same input gave another SVG"
            : "the same input gave another player page");
}

}  // namespace

void CheckConversion(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return;
  if (data[0] >= 100 && data[0] < 200) {
    CheckCellConversion(data, size);
    return;
  }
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
  // The threads, from the file's size, so that inputs that differ in
  // length try other ones: ranges of as few as one frame, so that small
  // files are split too. A file that changes between the passes stays on
  // one: a real file that shrinks is refused by its source whatever the
  // threads, and bytes in memory cannot shrink.
  choices.settings.jobs = choices.changes_between_passes
                              ? 1
                              : 1 + static_cast<int>(frame_file.size() % 4);
  choices.split.least_frames_a_range =
      1 + static_cast<std::int64_t>(frame_file.size() / 4 % 3);
  choices.split.least_lines_a_range =
      1 + static_cast<std::int64_t>(frame_file.size() / 12 % 7);
  choices.split.least_bytes_a_part = 64 + frame_file.size() / 3 % 512;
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
  // Again with the page's path known before the run: with the limits
  // lifted the page is then written as the run goes, and must be the one
  // written after it.
  choices.page_as_it_goes = true;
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
