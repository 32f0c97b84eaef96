#include "converter/conversion.h"

#include "converter/classic/page_writer.h"

namespace textreel {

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
  PageFacts facts;
  result.status =
      WritePage(files.page, *page_path, storage.frame_store,
                result.run.frame_height, result.run.frame_width,
                changes.position_stream(), changes.character_stream(),
                settings.delay_text.view(), settings.mode, &facts);
  result.page_written = result.status.ok();
  result.page_size = facts.size;
  result.longest_literal = facts.longest_literal;
  return result;
}

}  // namespace textreel
