#include "tests/shell/fake_platform.h"

#include <algorithm>
#include <cstring>

namespace textreel::testing {

using platform::Handle;

FakeControl& FakePlatform::Control(int id) {
  for (FakeControl& control : controls) {
    if (control.id == id) return control;
  }
  throw std::out_of_range("no control with id " + std::to_string(id));
}

void FakePlatform::Press(int id, int notification) {
  const FakeControl& button = Control(id);
  windows.at(button.parent - kWindowBase).target->Command(id, notification);
}

Handle FakePlatform::CreateTopLevelWindow(std::string_view title,
                                          platform::Rect frame,
                                          platform::CommandTarget& target) {
  if (fail_window_creation) return platform::kNoHandle;
  windows.push_back({std::string(title), frame, &target, false});
  return kWindowBase + static_cast<Handle>(windows.size() - 1);
}

Handle FakePlatform::CreateControl(Handle parent, platform::ControlKind kind,
                                   int id, std::string_view text,
                                   platform::Rect place) {
  if (id == fail_control_id) return platform::kNoHandle;
  controls.push_back({parent, kind, id, std::string(text), place});
  return static_cast<Handle>(controls.size());
}

void FakePlatform::DestroyWindow(Handle window) {
  windows.at(window - kWindowBase).destroyed = true;
}

void FakePlatform::ShowWindow(Handle window) {
  windows.at(window - kWindowBase).shown = true;
}

int FakePlatform::RunMessageLoop() { return loop_ended_with.value_or(0); }

void FakePlatform::EndMessageLoop(int exit_code) {
  loop_ended_with = exit_code;
}

FakeControl* FakePlatform::Find(Handle control) {
  if (control == platform::kNoHandle || control > controls.size()) {
    return nullptr;
  }
  return &controls[control - 1];
}

std::size_t FakePlatform::ReadControlText(Handle control, char* buffer,
                                          std::size_t capacity) {
  if (capacity == 0) return 0;
  const std::string& text = Find(control)->text;
  const std::size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
  return length;
}

void FakePlatform::ReplaceControlText(Handle control, std::string_view text) {
  Find(control)->text = std::string(text);
}

void FakePlatform::ShowMessageBox(Handle owner, std::string_view text,
                                  std::string_view caption,
                                  platform::MessageBoxStyle style) {
  messages.push_back({owner, std::string(text), std::string(caption), style,
                      Text(101), Text(102)});
  events.push_back("message: " + std::string(text));
}

int FakePlatform::RunFileDialog(Handle owner, int template_id,
                                std::string& path_buffer) {
  dialogs.push_back({owner, template_id, path_buffer});
  events.push_back("dialog: " + path_buffer);
  if (dialog_answers.empty()) return platform::kDialogCancel;
  const DialogAnswer answer = dialog_answers.front();
  dialog_answers.pop_front();
  if (answer.result == platform::kDialogOk) path_buffer = answer.path;
  return answer.result;
}

platform::ErrorBoxAnswer FakePlatform::ApplicationErrorBox(int code) {
  error_boxes.push_back(code);
  events.push_back("error box: " + std::to_string(code));
  if (error_box_answers.empty()) return platform::ErrorBoxAnswer::kContinue;
  const platform::ErrorBoxAnswer answer = error_box_answers.front();
  error_box_answers.pop_front();
  return answer;
}

void FakePlatform::RuntimeErrorBox(int error_number, std::uint32_t /*place*/) {
  runtime_error = error_number;
  throw RuntimeErrorEnded();
}

}  // namespace textreel::testing
