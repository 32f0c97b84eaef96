// The roads to the converter: bytes in memory served in reads of a chosen
// size (chunked_source.h), system calls that skip fsync, and the folder
// of the real-file road.

#include "fuzz/conversions.h"

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "converter/byte_io.h"
#include "converter/conversion.h"
#include "converter/file_io.h"
#include "fuzz/check.h"
#include "fuzz/chunked_source.h"

namespace textreel::fuzz {
namespace {

// Real system calls, except that fsync does nothing: the fuzzer writes
// thousands of pages a second, and the fault tests cover fsync itself.
class NoSyncCalls : public SystemCalls {
 public:
  int Sync(int) override { return 0; }
  int StartWriteback(int, off_t, off_t) override { return 0; }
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

// The converter's storage, made once and reused by every input, as the
// desktop programs reuse theirs.
ConversionStorage& Storage() {
  static ConversionStorage* storage = new ConversionStorage;
  return *storage;
}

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
  // Frames too tall for the page are refused; the check of a classic
  // conversion knows when.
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

}  // namespace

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

Converted ConvertAlongTheRoad(std::string_view frame_file,
                              std::string_view later_file,
                              const Choices& choices) {
  return choices.road == Road::kRealFiles && !choices.changes_between_passes
             ? ConvertOnDisk(frame_file, choices)
             : ConvertInMemory(frame_file, later_file, choices);
}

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

}  // namespace textreel::fuzz
