// The application and main window on the scripted platform: the window and
// its five controls as they are created, and start-up when the window or a
// control cannot be created.

#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/byte_io.h"
#include "platform/application.h"
#include "tests/shell/fake_platform.h"

namespace textreel {
namespace {

using platform::ControlKind;
using platform::ErrorBoxAnswer;
using platform::Rect;
using testing::FakePlatform;

TEST(MainWindowTest, WindowAndControlsAreCreatedAsLaidOut) {
  FakePlatform platform;
  ShellApplication application(platform, EncodingMode::kDelta);
  ASSERT_EQ(application.Start(), 0);

  ASSERT_EQ(platform.windows.size(), 1u);
  EXPECT_EQ(platform.windows[0].title, "Textreel");
  EXPECT_EQ(platform.windows[0].frame, (Rect{100, 100, 200, 300}));
  EXPECT_TRUE(platform.windows[0].shown);

  struct Expected {
    int id;
    ControlKind kind;
    std::string text;
    Rect place;
  };
  // In the order of creation.
  const Expected expected[] = {
      {101, ControlKind::kEdit, "300", {20, 50, 150, 30}},
      {102, ControlKind::kEdit, "25", {20, 120, 150, 30}},
      {103, ControlKind::kPushButton, "Start", {20, 200, 150, 30}},
      {104, ControlKind::kStaticText, "Delay:", {20, 30, 150, 20}},
      {105, ControlKind::kStaticText, "Lines per frame:", {20, 100, 150, 20}},
  };
  ASSERT_EQ(platform.controls.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE("control " + std::to_string(expected[i].id));
    const testing::FakeControl& control = platform.controls[i];
    EXPECT_EQ(control.id, expected[i].id);
    EXPECT_EQ(control.kind, expected[i].kind);
    EXPECT_EQ(control.text, expected[i].text);
    EXPECT_EQ(control.place, expected[i].place);
    EXPECT_EQ(control.parent, application.window()->handle());
  }
  MainWindow& window = *application.window();
  EXPECT_EQ(window.DelayField.id(), kDelayFieldId);
  EXPECT_EQ(window.LinesPerFrameField.id(), kLinesPerFrameFieldId);
  // The message loop ends with 0 when the window is closed.
  EXPECT_EQ(platform.RunMessageLoop(), 0);
}

TEST(MainWindowTest, StartUpFailuresAreReportedInTheErrorBox) {
  struct Case {
    std::string name;
    bool fail_window;
    int fail_control;
    std::vector<ErrorBoxAnswer> answers;
    std::vector<int> boxes;
    int exit_code;
  };
  const Case cases[] = {
      {"window, Yes, Yes",
       true,
       0,
       {ErrorBoxAnswer::kContinue, ErrorBoxAnswer::kContinue},
       {-1, -5},
       0},
      {"window, Yes, No",
       true,
       0,
       {ErrorBoxAnswer::kContinue, ErrorBoxAnswer::kEnd},
       {-1, -5},
       -5},
      {"window, No", true, 0, {ErrorBoxAnswer::kEnd}, {-1}, -1},
      {"a label, Yes, Yes",
       false,
       105,
       {ErrorBoxAnswer::kContinue, ErrorBoxAnswer::kContinue},
       {-4, -5},
       0},
      {"the Delay field, No", false, 101, {ErrorBoxAnswer::kEnd}, {-4}, -4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakePlatform platform;
    platform.fail_window_creation = c.fail_window;
    platform.fail_control_id = c.fail_control;
    platform.error_box_answers.assign(c.answers.begin(), c.answers.end());
    ShellApplication application(platform, EncodingMode::kKeyFrame);
    EXPECT_EQ(application.Run(), c.exit_code);
    EXPECT_EQ(platform.error_boxes, c.boxes);
    EXPECT_EQ(application.window(), nullptr);
    for (const testing::FakeWindow& window : platform.windows) {
      EXPECT_FALSE(window.shown);
      EXPECT_TRUE(window.destroyed) << "a window without all its controls";
    }
  }
}

TEST(MainWindowTest, ExhaustedMemoryEndsInTheRuntimeErrorBox) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer reports the failed allocation itself";
#else
  FakePlatform platform;
  ShellApplication application(platform, EncodingMode::kDelta);
  volatile std::size_t too_much = std::size_t{1} << 60;
  EXPECT_THROW(::operator delete(::operator new(too_much)),
               testing::RuntimeErrorEnded);
  EXPECT_EQ(platform.runtime_error, platform::kRuntimeErrorOutOfMemory);
#endif
}

TEST(MainWindowTest, ErrorBoxTextsAreFilledIn) {
  EXPECT_EQ(platform::ApplicationErrorText(-5), "Error code = -5. Continue?");
  EXPECT_EQ(platform::RuntimeErrorText(12, 0x00012A3C),
            "Runtime error 12 at 0001:2A3C.");
  EXPECT_EQ(platform::RuntimeErrorText(1, 0xFFFF0007),
            "Runtime error 1 at FFFF:0007.");
}

}  // namespace
}  // namespace textreel
