#include "converter/conversion.h"

#include "converter/classic/page_writer.h"

namespace textreel {

namespace {

// Passes the page on to the real sink and counts its bytes.
class CountingSink : public ByteSink {
 public:
  explicit CountingSink(ByteSink& sink) : sink_(sink) {}

  Status Begin(std::string_view path) override {
    size_ = 0;
    return sink_.Begin(path);
  }
  Status Write(std::string_view bytes) override {
    size_ += bytes.size();
    return sink_.Write(bytes);
  }
  Status Commit() override { return sink_.Commit(); }
  void Abort() override { sink_.Abort(); }

  std::uint64_t size() const { return size_; }

 private:
  ByteSink& sink_;
  std::uint64_t size_ = 0;
};

}  // namespace

ConversionResult ConvertFrameFile(ConversionStorage& storage,
                                  const ConversionFiles& files,
                                  std::string_view frame_path,
                                  const ConversionSettings& settings,
                                  PageChoice& page_choice) {
  ConversionResult result;
  result.run = ConversionRun(storage, files.frame_file, frame_path, settings);
  if (!result.run.status.ok()) {
    result.status = result.run.status;
    return result;
  }
  const std::optional<std::string_view> page_path =
      page_choice.ChoosePage(result.run);
  if (!page_path) return result;
  const ChangeList& changes = storage.change_list;
  CountingSink page(files.page);
  result.status = WritePage(
      page, *page_path, storage.frame_store, result.run.frame_height,
      result.run.frame_width, changes.position_stream(),
      changes.character_stream(), settings.delay_text.view(), settings.mode);
  result.page_written = result.status.ok();
  result.page_size = page.size();
  result.longest_literal = LongestStreamLiteral(changes.position_stream(),
                                                changes.character_stream());
  return result;
}

}  // namespace textreel
