// Files for the tests of every suite: a temporary folder removed with
// everything in it, whole files read and written, a folder's contents to
// compare before and after, the fixtures in tests/data, and a page's lines.

#ifndef TEXTREEL_TESTS_SUPPORT_TEST_FILES_H_
#define TEXTREEL_TESTS_SUPPORT_TEST_FILES_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace textreel::testing {

// A folder of its own for each test, under $TMPDIR or /tmp, removed with
// everything in it when the object goes.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the folder.
  std::string Path(std::string_view name) const;
  // The names in the folder, or in its subfolder `sub` (not below it),
  // sorted.
  std::vector<std::string> Entries(std::string_view sub = "") const;

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);

// Every file and folder below `folder`, by relative path, with its bytes
// ("/" for a folder).
std::map<std::string, std::string> FolderContents(const std::string& folder);

// A fixture in tests/data.
std::string TestDataPath(std::string_view name);

// Splits a page at CR LF; a final CR LF ends the last line.
std::vector<std::string> PageLines(std::string_view page);

}  // namespace textreel::testing

#endif  // TEXTREEL_TESTS_SUPPORT_TEST_FILES_H_
