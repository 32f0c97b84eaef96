#include "shell/main_window.h"

namespace textreel {

MainWindow::MainWindow(platform::Application& application,
                       ConversionStorage& storage, EncodingMode mode,
                       ConverterFiles files)
    : platform::Window(application, kWindowTitle),
      DelayField(AddChild<platform::EditControl>(
          kDelayFieldId, kDefaultDelayText, platform::Rect{20, 50, 150, 30})),
      LinesPerFrameField(AddChild<platform::EditControl>(
          kLinesPerFrameFieldId, kDefaultLinesPerFrameText,
          platform::Rect{20, 120, 150, 30})),
      storage_(storage),
      mode_(mode),
      files_(files) {
  AddChild<platform::PushButton>(kStartButtonId, "Start",
                                 platform::Rect{20, 200, 150, 30});
  // Each label ends where its field begins.
  AddChild<platform::StaticText>(kDelayLabelId,
                                 "Delay:", platform::Rect{20, 30, 150, 20});
  AddChild<platform::StaticText>(kLinesPerFrameLabelId, "Lines per frame:",
                                 platform::Rect{20, 100, 150, 20});
  SetFrame(kWindowFrame);
  RouteCommand(kStartButtonId, [this] { StartCommand(); });
}

ShellApplication::ShellApplication(platform::Platform& platform,
                                   EncodingMode mode)
    : platform::Application(platform),
      mode_(mode),
      storage_(std::make_unique<ConversionStorage>()),
      files_{frame_file_, page_} {}

ShellApplication::ShellApplication(platform::Platform& platform,
                                   EncodingMode mode, ConverterFiles files)
    : platform::Application(platform),
      mode_(mode),
      storage_(std::make_unique<ConversionStorage>()),
      files_(files) {}

std::unique_ptr<platform::Window> ShellApplication::InitMainWindow() {
  return std::make_unique<MainWindow>(*this, *storage_, mode_, files_);
}

}  // namespace textreel
