/*
 * Provides tests with a private folder, whole-file access and views of results that are easy to
 * compare. TemporaryFolder creates its folder on construction and deletes it on destruction, so
 * paths from Path are useful only while the object lives. Entries sorts one level of names, while
 * FolderContents walks the whole tree and loads its files through ReadFileBytes.
 */
#include "tests/support/test_files.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace textreel::testing {

TemporaryFolder::TemporaryFolder() {
  const char* base = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset; otherwise the folder would be made directly under the root.
  std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") +
                        "/textreel-test-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a temporary folder");
  }
  path_ = pattern;
}

TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

std::string TemporaryFolder::Path(std::string_view name) const {
  return path_ + "/" + std::string(name);
}

std::vector<std::string> TemporaryFolder::Entries(std::string_view sub) const {
  std::vector<std::string> names;
  const std::string folder = sub.empty() ? path_ : Path(sub);
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator promises no order, so sorting is what lets a test compare the names with a
  // fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Stream buffer iterators take raw bytes and skip no white space. A file that cannot be opened
  // gives an empty string.
  return std::string((std::istreambuf_iterator<char>(file)),
                     std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::string> FolderContents(const std::string& folder) {
  std::map<std::string, std::string> contents;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name =
        std::filesystem::relative(entry.path(), folder).string();
    // Keys of nested entries keep their folders, as in "sub/a.txt", and "sub" has its own entry,
    // so an added empty folder shows up too.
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
    // Text after the last CR LF is still a line, while a page ending in CR LF leaves nothing here
    // and gains no empty line. A lone LF stays inside its line.
    if (end == std::string_view::npos) {
      lines.emplace_back(page);
      break;
    }
    lines.emplace_back(page.substr(0, end));
    page.remove_prefix(end + 2);
  }
  return lines;
}

}  // namespace textreel::testing
