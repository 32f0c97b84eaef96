// A scripted stand-in for the window system: it records every window,
// control, message box and dialog the shell asks for, and answers the file
// dialogs and error boxes from a script.
//
// Control texts live in the fake, so a test types into a field by setting
// its text and presses a button with Press(id).

#ifndef TEXTREEL_TESTS_SHELL_FAKE_PLATFORM_H_
#define TEXTREEL_TESTS_SHELL_FAKE_PLATFORM_H_

#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace textreel::testing {

struct FakeWindow {
  std::string title;
  platform::Rect frame;
  platform::CommandTarget* target = nullptr;
  bool shown = false;
  bool destroyed = false;
};

struct FakeControl {
  platform::Handle parent = platform::kNoHandle;
  platform::ControlKind kind = platform::ControlKind::kEdit;
  int id = 0;
  std::string text;
  platform::Rect place;
};

struct ShownMessage {
  platform::Handle owner = platform::kNoHandle;
  std::string text;
  std::string caption;
  platform::MessageBoxStyle style = platform::MessageBoxStyle::kOkNoIcon;
  // The texts of controls 101 and 102 while the box was up.
  std::string delay_text_meanwhile;
  std::string lines_text_meanwhile;
};

struct DialogCall {
  platform::Handle owner = platform::kNoHandle;
  int template_id = 0;
  // What the path buffer held when the dialog opened: the pattern.
  std::string buffer_at_start;
};

// How a scripted file dialog ends: kDialogOk with `path`, a cancel, or a
// negative error code for a dialog that cannot be shown.
struct DialogAnswer {
  int result = platform::kDialogCancel;
  std::string path;
};

// Thrown where the real run-time error box would end the process.
struct RuntimeErrorEnded : std::runtime_error {
  RuntimeErrorEnded() : std::runtime_error("run-time error box") {}
};

class FakePlatform : public platform::Platform {
 public:
  // The script.
  std::deque<DialogAnswer> dialog_answers;                 // none left: cancel
  std::deque<platform::ErrorBoxAnswer> error_box_answers;  // none: continue
  bool fail_window_creation = false;
  int fail_control_id = 0;  // a control with this id fails to be created

  // What was asked for, in order.
  std::vector<FakeWindow> windows;
  std::vector<FakeControl> controls;
  std::vector<ShownMessage> messages;
  std::vector<DialogCall> dialogs;
  std::vector<int> error_boxes;
  std::optional<int> loop_ended_with;
  std::optional<int> runtime_error;
  // One line for each box and dialog: "message: <text>", "dialog: <pattern>"
  // or "error box: <code>", to check their order.
  std::vector<std::string> events;

  // The control with child id `id` (the first, if several windows have one).
  FakeControl& Control(int id);
  std::string& Text(int id) { return Control(id).text; }
  // The button `id` sends its window a command, as a click does.
  void Press(int id, int notification = 0);

  platform::Handle CreateTopLevelWindow(
      std::string_view title, platform::Rect frame,
      platform::CommandTarget& target) override;
  platform::Handle CreateControl(platform::Handle parent,
                                 platform::ControlKind kind, int id,
                                 std::string_view text,
                                 platform::Rect place) override;
  void DestroyWindow(platform::Handle window) override;
  void ShowWindow(platform::Handle window) override;
  int RunMessageLoop() override;
  void EndMessageLoop(int exit_code) override;
  std::size_t ReadControlText(platform::Handle control, char* buffer,
                              std::size_t capacity) override;
  void ReplaceControlText(platform::Handle control,
                          std::string_view text) override;
  void ShowMessageBox(platform::Handle owner, std::string_view text,
                      std::string_view caption,
                      platform::MessageBoxStyle style) override;
  int RunFileDialog(platform::Handle owner, int template_id,
                    std::string& path_buffer) override;
  platform::ErrorBoxAnswer ApplicationErrorBox(int code) override;
  [[noreturn]] void RuntimeErrorBox(int error_number,
                                    std::uint32_t place) override;

 private:
  // Windows get handles from kWindowBase on, controls from 1.
  static constexpr platform::Handle kWindowBase = 0x10000;
  FakeControl* Find(platform::Handle control);
};

}  // namespace textreel::testing

#endif  // TEXTREEL_TESTS_SHELL_FAKE_PLATFORM_H_
