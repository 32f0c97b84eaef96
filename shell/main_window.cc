#include "shell/main_window.h"

#include "converter/conversion.h"

namespace textreel {

MainWindow::MainWindow(platform::Application& application,
                       ConversionStorage& storage, EncodingMode mode,
                       ConversionFiles files)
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

namespace {

// The page's path, asked for once the frame file has been read and closed.
// The user hears first when the page cannot hold every frame.
class PageChoiceOfTheWindow : public PageChoice {
 public:
  explicit PageChoiceOfTheWindow(MainWindow& window) : window_(window) {}

  std::optional<std::string_view> ChoosePage(const RunResult& run) override {
    if (run.frames_kept < run.frame_count) {
      window_.ShowError(FramesKeptMessage(run.frames_kept, run.frame_count));
    }
    path_ = window_.ChooseOutputPath();
    if (!path_) return std::nullopt;
    return *path_;
  }

 private:
  MainWindow& window_;
  std::optional<std::string> path_;
};

}  // namespace

void MainWindow::StartCommand() {
  // LinesPerFrame first: when both fields are bad, only its message shows
  // and the Delay field is neither read nor reset.
  const FieldReading lines = ReadFieldNumber(LinesPerFrameField);
  if (!InRange(lines, kMinLinesPerFrame, kMaxLinesPerFrame)) {
    ShowError(kLinesPerFrameMessage);
    LinesPerFrameField.SetText(kDefaultLinesPerFrameText);
    return;
  }
  const FieldReading delay = ReadFieldNumber(DelayField);
  if (!InRange(delay, kMinDelay, kMaxDelay)) {
    ShowError(kDelayMessage);
    DelayField.SetText(kDefaultDelayText);
    return;
  }

  // The window offers no way to lift the stream limits; frames past them
  // are dropped, and the user is told so before choosing the page.
  ConversionSettings settings;
  settings.lines_per_frame = static_cast<int>(*lines.number);
  settings.delay_text.Assign(delay.text.view());
  settings.mode = mode_;
  settings.limits = StreamLimits::kCapped;

  const std::optional<std::string> frame_file = ChooseFile(kFrameFilePattern);
  if (!frame_file) return;

  PageChoiceOfTheWindow page_choice(*this);
  const ConversionResult result =
      ConvertFrameFile(storage_, files_, *frame_file, settings, page_choice);
  if (!result.status.ok()) ShowError(result.status.Message());
}

std::optional<std::string> MainWindow::ChooseFile(std::string_view pattern) {
  FileNameBuffer.assign(pattern);
  const int result = application().ExecuteFileDialog(
      *this, platform::kFileOpenTemplate, FileNameBuffer);
  if (result != platform::kDialogOk) return std::nullopt;
  return FileNameBuffer;
}

std::optional<std::string> MainWindow::ChooseOutputPath() {
  return ChooseFile(kPagePattern);
}

void MainWindow::ShowError(std::string_view text) const {
  MessageBox(text, kErrorCaption, platform::MessageBoxStyle::kOkNoIcon);
}

ShellApplication::ShellApplication(platform::Platform& platform,
                                   EncodingMode mode)
    : platform::Application(platform),
      mode_(mode),
      storage_(std::make_unique<ConversionStorage>()),
      files_{frame_file_, page_} {}

ShellApplication::ShellApplication(platform::Platform& platform,
                                   EncodingMode mode, ConversionFiles files)
    : platform::Application(platform),
      mode_(mode),
      storage_(std::make_unique<ConversionStorage>()),
      files_(files) {}

std::unique_ptr<platform::Window> ShellApplication::InitMainWindow() {
  return std::make_unique<MainWindow>(*this, *storage_, mode_, files_);
}

}  // namespace textreel
