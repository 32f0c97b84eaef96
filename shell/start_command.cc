#include "shell/start_command.h"

#include "converter/page_writer.h"
#include "shell/main_window.h"

namespace textreel {

FieldReading ReadFieldNumber(const platform::Control& field) {
  char buffer[kFieldReadCapacity];
  const std::size_t length = field.GetText(buffer, sizeof buffer);
  FieldReading reading;
  reading.text.Assign(std::string_view(buffer, length));
  reading.number = ParseFieldNumber(reading.text.view());
  return reading;
}

bool InRange(const FieldReading& reading, int low, int high) {
  return reading.number.has_value() && *reading.number >= low &&
         *reading.number <= high;
}

std::string FramesKeptMessage(std::int64_t frames_kept,
                              std::int64_t frame_count) {
  return "The page will hold " + std::to_string(frames_kept) + " of " +
         std::to_string(frame_count) + " frames; the rest do not fit.";
}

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

  ConversionSettings settings;
  settings.lines_per_frame = static_cast<int>(*lines.number);
  settings.delay = static_cast<int>(*delay.number);
  settings.delay_text.Assign(delay.text.view());

  const std::optional<std::string> frame_file = ChooseFile(kFrameFilePattern);
  if (!frame_file) return;

  // The window offers no way to lift the stream limits; frames past them
  // are dropped, and the user is told so before choosing the page.
  const RunResult run = ConversionRun(storage_, files_.frame_file, *frame_file,
                                      settings, mode_, StreamLimits::kCapped);
  if (!run.status.ok()) {
    ShowError(run.status.Message());
    return;
  }
  if (run.frames_kept < run.frame_count) {
    ShowError(FramesKeptMessage(run.frames_kept, run.frame_count));
  }

  const std::optional<std::string> page = ChooseOutputPath();
  if (!page) return;
  const Status written = WritePage(files_.page, *page, storage_.frame_store,
                                   settings.lines_per_frame, run.frame_width,
                                   storage_.change_list.position_stream(),
                                   storage_.change_list.character_stream(),
                                   settings.delay_text.view(), mode_);
  if (!written.ok()) ShowError(written.Message());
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

}  // namespace textreel
