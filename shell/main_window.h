// The application object and the main window of both desktop programs.
//
// ShellApplication owns the converter's storage for the life of the program
// and builds MainWindow: the two settings fields with their labels and the
// Start button, whose command runs StartCommand. The window is written
// against the platform interface only; the programs pass in the Qt platform
// and their EncodingMode.

#ifndef TEXTREEL_SHELL_MAIN_WINDOW_H_
#define TEXTREEL_SHELL_MAIN_WINDOW_H_

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "converter/classic/conversion_run.h"
#include "converter/conversion.h"
#include "converter/file_io.h"
#include "converter/settings.h"
#include "platform/application.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "shell/start_rules.h"

namespace textreel {

inline constexpr std::string_view kWindowTitle = "Textreel";
inline constexpr platform::Rect kWindowFrame{100, 100, 200, 300};

inline constexpr int kDelayFieldId = 101;
inline constexpr int kLinesPerFrameFieldId = 102;
inline constexpr int kStartButtonId = 103;
inline constexpr int kDelayLabelId = 104;
inline constexpr int kLinesPerFrameLabelId = 105;

class MainWindow : public platform::Window {
 public:
  // Builds the window object and its five controls, in the order of their
  // ids; the real window is made by the application.
  MainWindow(platform::Application& application, ConversionStorage& storage,
             EncodingMode mode, ConversionFiles files);

  // The one action (main_window.cc): reads and checks both fields, asks for
  // the frame file, converts it, asks for the page and writes it. A rejected
  // field is told in a message box and reset to its default text; a cancelled
  // choice ends the command quietly; a file that cannot be read or written is
  // told.
  void StartCommand();

  // Loads FileNameBuffer with `pattern` and runs the file dialog. The chosen
  // path, or nothing when the dialog was cancelled or could not be shown.
  std::optional<std::string> ChooseFile(std::string_view pattern);
  // ChooseFile for the page.
  std::optional<std::string> ChooseOutputPath();

  // A message box with one OK button, captioned "Error:".
  void ShowError(std::string_view text) const;

  platform::EditControl& DelayField;
  platform::EditControl& LinesPerFrameField;
  // The path the file dialog returns, whole, however long.
  std::string FileNameBuffer;

 private:
  ConversionStorage& storage_;
  EncodingMode mode_;
  ConversionFiles files_;
};

class ShellApplication : public platform::Application {
 public:
  // The programs' form: frame files and pages are real files.
  ShellApplication(platform::Platform& platform, EncodingMode mode);
  // With the files a run goes through given by the caller.
  ShellApplication(platform::Platform& platform, EncodingMode mode,
                   ConversionFiles files);

  MainWindow* window() const { return static_cast<MainWindow*>(main_window()); }

 protected:
  std::unique_ptr<platform::Window> InitMainWindow() override;

 private:
  EncodingMode mode_;
  std::unique_ptr<ConversionStorage> storage_;
  FileByteSource frame_file_;
  AtomicFileSink page_;
  ConversionFiles files_;
};

}  // namespace textreel

#endif  // TEXTREEL_SHELL_MAIN_WINDOW_H_
