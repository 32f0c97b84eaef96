// Files for the shell's tests: a scratch folder removed afterwards, whole
// files read and written, a folder's contents to compare before and after,
// and the page lines of a written page.

#ifndef TEXTREEL_TESTS_SHELL_TEST_FILES_H_
#define TEXTREEL_TESTS_SHELL_TEST_FILES_H_

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace textreel::testing {

class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  // `name` inside the folder.
  std::string File(std::string_view name) const;

 private:
  std::string path_;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
// Every file below `folder`, by relative path, with its bytes.
std::map<std::string, std::string> FolderContents(const std::string& folder);
// A file in tests/data.
std::string TestDataPath(std::string_view name);
// Splits a page at CR LF.
std::vector<std::string> PageLines(std::string_view page);

}  // namespace textreel::testing

#endif  // TEXTREEL_TESTS_SHELL_TEST_FILES_H_
