#include "bench/bench_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace textreel::bench {

ScratchFolder::ScratchFolder(std::string_view program) {
  const char* base = std::getenv("TMPDIR");
  std::string folder = std::string(base != nullptr ? base : "/tmp") + "/" +
                       std::string(program) + "-XXXXXX";
  if (::mkdtemp(folder.data()) == nullptr) {
    std::perror(
        (std::string(program) + ": cannot make a temporary folder").c_str());
    return;
  }
  path_ = folder;
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace textreel::bench
