// The window system as the shell sees it: the few operations its window,
// controls, boxes and file dialog need, behind one interface.
//
// Platform is implemented on Qt 6 Widgets in platform/qt/ and by a scripted
// fake in the tests. Handles name the windows and controls a platform has
// made; what they stand for is the platform's own business. The object layer
// that programs build on (Application, Window, the controls) is in
// application.h and window.h.

#ifndef TEXTREEL_PLATFORM_PLATFORM_H_
#define TEXTREEL_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace textreel::platform {

// A window or control made by the platform; kNoHandle names none.
using Handle = std::uint32_t;
inline constexpr Handle kNoHandle = 0;

// A place and size in pixels. For a top-level window x and y are its outer
// top left corner on the screen and width and height its outer size; for a
// control they are relative to its window's client area.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

enum class ControlKind {
  kEdit,        // single-line, bordered, left-aligned, scrolls sideways,
                // no limit on the length of its text
  kPushButton,  // an ordinary button, never the default button
  kStaticText,  // left-aligned label
};

// The styles of message box the program shows.
enum class MessageBoxStyle {
  kOkNoIcon,  // one OK button, no icon
};

// The one file dialog template: captioned "File Open", the path buffer
// loaded with a pattern such as "*.TXT".
inline constexpr int kFileOpenTemplate = 32512;

// Results of a modal dialog. A negative result is the error code of a
// dialog that could not be created or shown.
inline constexpr int kDialogOk = 1;
inline constexpr int kDialogCancel = 2;

// Error codes of the application error box.
inline constexpr int kErrorCreateFailed = -1;  // a window or dialog
// Memory short before a window or dialog is made. Nothing checks for that
// ahead of time here: memory that runs out ends the program in the run-time
// error box instead, so this code is listed but never shown.
inline constexpr int kErrorOutOfMemory = -2;
inline constexpr int kErrorChildFailed = -4;   // a window's control
inline constexpr int kErrorNoMainWindow = -5;  // after start-up

// The error number of the run-time error box for exhausted memory: the
// system's own number for it, ENOMEM.
inline constexpr int kRuntimeErrorOutOfMemory = 12;

// What the user answered in the application error box.
enum class ErrorBoxAnswer { kContinue, kEnd };

// Receives the commands that a window's children send.
class CommandTarget {
 public:
  virtual ~CommandTarget() = default;
  // `child_id` is the sender's id; `notification` what happened to it (0
  // for a pressed button).
  virtual void Command(int child_id, int notification) = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Makes a top-level window with caption, system menu, sizing border and
  // minimise and maximise boxes, not shown yet, at `frame` (outer size).
  // Commands of its children go to `target`. kNoHandle on failure.
  virtual Handle CreateTopLevelWindow(std::string_view title, Rect frame,
                                      CommandTarget& target) = 0;

  // Makes a child control of `parent` at `place` in the client area. It
  // keeps that place and size when the window is resized. kNoHandle on
  // failure.
  virtual Handle CreateControl(Handle parent, ControlKind kind, int id,
                               std::string_view text, Rect place) = 0;

  // Destroys a top-level window and its controls; their handles are void
  // afterwards.
  virtual void DestroyWindow(Handle window) = 0;

  // Shows a top-level window in the show state the program started with.
  virtual void ShowWindow(Handle window) = 0;

  // Runs the message loop until the shown top-level window is closed or
  // EndMessageLoop is called; returns the exit code (0 after a close).
  virtual int RunMessageLoop() = 0;

  // Makes the running message loop return `exit_code` as soon as control
  // gets back to it.
  virtual void EndMessageLoop(int exit_code) = 0;

  // Copies at most `capacity` - 1 characters of the control's text into
  // `buffer`, one byte each (Latin-1; a character it cannot hold reads as
  // "?"), and a terminating NUL; returns how many characters it copied. A
  // capacity of 0 copies nothing.
  virtual std::size_t ReadControlText(Handle control, char* buffer,
                                      std::size_t capacity) = 0;

  // The control shows `text` (one byte a character, Latin-1) in place of
  // what it held. Titles, message texts and paths are in the system's own
  // encoding (UTF-8) instead.
  virtual void ReplaceControlText(Handle control, std::string_view text) = 0;

  // A modal message box owned by `owner`; returns when the user has
  // dismissed it. The owner takes no input meanwhile.
  virtual void ShowMessageBox(Handle owner, std::string_view text,
                              std::string_view caption,
                              MessageBoxStyle style) = 0;

  // Runs the modal file dialog `template_id` owned by `owner`, with
  // `path_buffer` loaded with the pattern. Returns kDialogOk with the chosen
  // file's full path in `path_buffer`, any other positive result when the
  // user cancelled, or a negative error code when the dialog could not be
  // created or shown (the buffer then says nothing).
  virtual int RunFileDialog(Handle owner, int template_id,
                            std::string& path_buffer) = 0;

  // The application error box: "Error code = <code>. Continue?", caption
  // "Application Error", stop icon, Yes and No, no owner.
  virtual ErrorBoxAnswer ApplicationErrorBox(int code) = 0;

  // The run-time error box for an error nothing handles: "Runtime error
  // <number> at <place>." with a stop icon, system-modal; then the process
  // ends at once with `error_number` as its exit code. `place` is where in
  // the program the error arose, as an offset into its code.
  [[noreturn]] virtual void RuntimeErrorBox(int error_number,
                                            std::uint32_t place) = 0;
};

}  // namespace textreel::platform

#endif  // TEXTREEL_PLATFORM_PLATFORM_H_
