// keyreel: the desktop program that records each frame's changes against
// the first frame.
//
// Opens the window system, runs the main window until it is closed and
// exits 0. Started where no display can be opened, it says so on standard
// error and exits 1.

#include <memory>

#include "converter/settings.h"
#include "platform/qt/qt_platform.h"
#include "shell/main_window.h"

int main(int argc, char** argv) {
  const std::unique_ptr<textreel::platform::Platform> platform =
      textreel::platform::OpenQtPlatform(argc, argv, "keyreel");
  if (!platform) return 1;
  textreel::ShellApplication application(*platform,
                                         textreel::EncodingMode::kKeyFrame);
  return application.Run();
}
