/*
 * Gives a test its own folder on disk and helpers to fill it, read it back and take a snapshot of
 * it. ScratchFolder owns the folder from constructor to destructor; File only joins a path, which
 * a test then hands to WriteFileBytes or ReadFileBytes. FolderContents reads through
 * ReadFileBytes, so two snapshots can be compared as plain maps.
 */
#include "tests/shell/test_files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace textreel::testing {

ScratchFolder::ScratchFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "textreel-shell-XXXXXX")
          .string();
  // mkdtemp writes the name it chose over the six X's in place, so path_ must be taken after this
  // call.
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch folder");
  }
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // Without an error code remove_all could throw, and an exception leaving a destructor ends the
  // program.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string ScratchFolder::File(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name =
        std::filesystem::relative(entry.path(), folder).string();
    contents[name] =
        entry.is_regular_file() ? ReadFileBytes(entry.path().string()) : "/";
  }
  return contents;
}

std::string TestDataPath(std::string_view name) {
  return std::string(TEXTREEL_TEST_DATA) + "/" + std::string(name);
}

std::vector<std::string> PageLines(std::string_view page) {
  std::vector<std::string> lines;
  while (!page.empty()) {
    const std::size_t end = page.find("\r\n");
    if (end == std::string_view::npos) {
      lines.emplace_back(page);
      break;
    }
    lines.emplace_back(page.substr(0, end));
    // Drops the line and both bytes of its CR LF, so "a", CR LF, CR LF, "b" gives "a", "" and "b".
    page.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace textreel::testing
