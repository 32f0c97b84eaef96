// The application object: it asks the program for its main window, creates
// and shows it, runs the message loop, and reports what cannot be created in
// its error box.
//
// A program derives from Application and supplies InitMainWindow. The
// application also runs the modal file dialog for its windows, and installs
// the handler that turns exhausted memory into the run-time error box.

#ifndef TEXTREEL_PLATFORM_APPLICATION_H_
#define TEXTREEL_PLATFORM_APPLICATION_H_

#include <cstdint>
#include <memory>
#include <string>

#include "platform/platform.h"
#include "platform/window.h"

namespace textreel::platform {

// "Error code = -5. Continue?"
std::string ApplicationErrorText(int code);
// "Runtime error 12 at 0001:2A3C." The place is shown as its high and low
// 16 bits in hexadecimal.
std::string RuntimeErrorText(int error_number, std::uint32_t place);

class Application {
 public:
  // Installs the handler for exhausted memory, which shows the run-time
  // error box through `platform`.
  explicit Application(Platform& platform);
  virtual ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  Platform& platform() const { return platform_; }
  Window* main_window() const { return main_window_.get(); }

  // Start-up: InitMainWindow, then the real window and its children, then
  // shows it. Returns 0 when the main window is shown, otherwise the exit
  // code the program ends with. A window or child that cannot be created is
  // reported with its code; if the user continues, the missing main window
  // is reported with kErrorNoMainWindow, after which the program ends
  // either way: 0 after Yes, kErrorNoMainWindow after No.
  int Start();

  // Start, then the message loop; returns the program's exit code.
  int Run();

  // Runs the modal file dialog for `owner`. A dialog that cannot be created
  // is reported in the error box and its error code returned; if the user
  // answers No there, the message loop ends with that code as soon as the
  // caller returns to it.
  int ExecuteFileDialog(const Window& owner, int template_id,
                        std::string& path_buffer);

 protected:
  // The program's hook: builds the main window object. Not yet created.
  virtual std::unique_ptr<Window> InitMainWindow() = 0;

 private:
  Platform& platform_;
  std::unique_ptr<Window> main_window_;
};

}  // namespace textreel::platform

#endif  // TEXTREEL_PLATFORM_APPLICATION_H_
