// Window objects over the platform: a top-level window that owns its child
// controls and routes their commands by child id, and the three kinds of
// control the program uses.
//
// Objects are built first and made real later: a window's constructor sets
// its title, place and children, and Create() makes the real window and
// then each child in the order it was added. The platform itself is in
// platform.h; the application that creates and runs the main window is in
// application.h.

#ifndef TEXTREEL_PLATFORM_WINDOW_H_
#define TEXTREEL_PLATFORM_WINDOW_H_

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace textreel::platform {

class Application;
class Window;

// A child control: its id, kind, first text and place, and once created its
// handle, through which its text is read and replaced.
class Control {
 public:
  Control(Window& parent, ControlKind kind, int id, std::string_view text,
          Rect place);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  int id() const { return id_; }
  ControlKind kind() const { return kind_; }
  Rect place() const { return place_; }
  Handle handle() const { return handle_; }

  // Copies at most `capacity` - 1 characters of the text and a NUL into
  // `buffer`; returns how many characters were copied.
  std::size_t GetText(char* buffer, std::size_t capacity) const;
  void SetText(std::string_view text);

 private:
  friend class Window;
  // Makes the real control; false when the platform could not.
  bool Create();

  Window& parent_;
  ControlKind kind_;
  int id_;
  std::string initial_text_;
  Rect place_;
  Handle handle_ = kNoHandle;
};

class EditControl : public Control {
 public:
  EditControl(Window& parent, int id, std::string_view text, Rect place)
      : Control(parent, ControlKind::kEdit, id, text, place) {}
};

class PushButton : public Control {
 public:
  PushButton(Window& parent, int id, std::string_view text, Rect place)
      : Control(parent, ControlKind::kPushButton, id, text, place) {}
};

class StaticText : public Control {
 public:
  StaticText(Window& parent, int id, std::string_view text, Rect place)
      : Control(parent, ControlKind::kStaticText, id, text, place) {}
};

// A top-level window without parent. It owns its children; they live and
// are destroyed with it.
class Window : public CommandTarget {
 public:
  Window(Application& application, std::string_view title);
  // Destroys the real window, if it was made, and its children with it.
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  Application& application() const { return application_; }
  Platform& platform() const;
  std::string_view title() const { return title_; }
  Rect frame() const { return frame_; }
  Handle handle() const { return handle_; }
  // The children in the order they were added, which is the order in which
  // they are created.
  const std::vector<std::unique_ptr<Control>>& children() const {
    return children_;
  }

  // Makes the real window and then its children. Returns 0, or the error
  // code of what failed: kErrorCreateFailed for the window itself,
  // kErrorChildFailed for a child.
  int Create();

  // The commands of child `child_id` run `handler`, whatever their
  // notification code. Commands of other children are ignored.
  void RouteCommand(int child_id, std::function<void()> handler);
  void Command(int child_id, int notification) override;

  // A modal message box owned by this window.
  void MessageBox(std::string_view text, std::string_view caption,
                  MessageBoxStyle style) const;

 protected:
  // Sets the outer place and size the window is created with.
  void SetFrame(Rect frame) { frame_ = frame; }

  // Adds a child of type T (a Control) built from `args` after the window
  // reference, and returns it. The window owns it.
  template <typename T, typename... Args>
  T& AddChild(Args&&... args) {
    auto child = std::make_unique<T>(*this, std::forward<Args>(args)...);
    T& added = *child;
    children_.push_back(std::move(child));
    return added;
  }

 private:
  Application& application_;
  std::string title_;
  Rect frame_;
  Handle handle_ = kNoHandle;
  std::vector<std::unique_ptr<Control>> children_;
  std::map<int, std::function<void()>> routes_;
};

}  // namespace textreel::platform

#endif  // TEXTREEL_PLATFORM_WINDOW_H_
