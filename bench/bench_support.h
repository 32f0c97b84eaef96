// What the benchmarks share besides their frame files: a sink that only
// counts a page's bytes, and a scratch folder for the files they write.

#ifndef TEXTREEL_BENCH_BENCH_SUPPORT_H_
#define TEXTREEL_BENCH_BENCH_SUPPORT_H_

#include <cstddef>
#include <string>
#include <string_view>

#include "converter/byte_io.h"

namespace textreel::bench {

// Takes the page and keeps only its length, so that the figures are the
// converter's and not the disk's: size() is the last committed page's.
class DiscardSink : public ByteSink {
 public:
  Status Begin(std::string_view) override {
    pending_ = 0;
    return Status();
  }
  Status Write(std::string_view bytes) override {
    pending_ += bytes.size();
    return Status();
  }
  Status Commit() override {
    size_ = pending_;
    return Status();
  }
  void Abort() override { pending_ = 0; }

  std::size_t size() const { return size_; }

 private:
  std::size_t pending_ = 0;
  std::size_t size_ = 0;
};

// A folder of its own under $TMPDIR (or /tmp), named after `program`, and
// removed with all it holds when the object goes. path() is empty when it
// could not be made; the reason was then printed.
class ScratchFolder {
 public:
  explicit ScratchFolder(std::string_view program);
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace textreel::bench

#endif  // TEXTREEL_BENCH_BENCH_SUPPORT_H_
