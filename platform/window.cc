/*
 * Connects the window objects to the platform. Constructors only record texts and places;
 * Window::Create makes the real window with itself as command target, then the children under its
 * handle. A child's command comes back through Command to the handler stored for its id.
 */
#include "platform/window.h"

#include "platform/application.h"

namespace textreel::platform {

Control::Control(Window& parent, ControlKind kind, int id,
                 std::string_view text, Rect place)
    : parent_(parent),
      kind_(kind),
      id_(id),
      initial_text_(text),
      place_(place) {}

bool Control::Create() {
  // Needs the parent's handle, so the real window must exist first.
  handle_ = parent_.platform().CreateControl(parent_.handle(), kind_, id_,
                                             initial_text_, place_);
  return handle_ != kNoHandle;
}

std::size_t Control::GetText(char* buffer, std::size_t capacity) const {
  return parent_.platform().ReadControlText(handle_, buffer, capacity);
}

void Control::SetText(std::string_view text) {
  parent_.platform().ReplaceControlText(handle_, text);
}

Window::Window(Application& application, std::string_view title)
    : application_(application), title_(title) {}

Window::~Window() {
  // Runs before the members are destroyed, so the routes outlive the real buttons.
  if (handle_ != kNoHandle) platform().DestroyWindow(handle_);
}

Platform& Window::platform() const { return application_.platform(); }

int Window::Create() {
  handle_ = platform().CreateTopLevelWindow(title_, frame_, *this);
  if (handle_ == kNoHandle) return kErrorCreateFailed;
  for (const std::unique_ptr<Control>& child : children_) {
    // Stops at the first failure; what was already made stays until the destructor.
    if (!child->Create()) return kErrorChildFailed;
  }
  return 0;
}

void Window::RouteCommand(int child_id, std::function<void()> handler) {
  // A second handler for the same id replaces the first.
  routes_[child_id] = std::move(handler);
}

void Window::Command(int child_id, int /*notification*/) {
  const auto route = routes_.find(child_id);
  if (route != routes_.end()) route->second();
}

void Window::MessageBox(std::string_view text, std::string_view caption,
                        MessageBoxStyle style) const {
  platform().ShowMessageBox(handle_, text, caption, style);
}

}  // namespace textreel::platform
