#include "platform/application.h"

#include <dlfcn.h>

#include <cstdio>
#include <new>
#include <utility>

namespace textreel::platform {
namespace {

// The platform that shows the run-time error box; set by the application.
Platform* runtime_error_platform = nullptr;

// Memory held back for the run-time error box, given up when memory runs
// out so that the box itself can still be made.
constexpr std::size_t kReserveSize = 256 * 1024;
char* reserve = nullptr;

// Where `address` lies in the program: its offset from the start of the
// object (program or library) that holds it, cut to 32 bits.
std::uint32_t PlaceInProgram(const void* address) {
  Dl_info info{};
  std::uintptr_t base = 0;
  if (dladdr(address, &info) != 0) {
    base = reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address) -
                                    base);
}

// Called by operator new when memory is exhausted. Nothing in the program
// handles that, so it ends here with the run-time error box.
void OutOfMemory() {
  const std::uint32_t place = PlaceInProgram(__builtin_return_address(0));
  // The box may need memory too; should even the reserve not do, the next
  // call lands here with the platform already taken and only prints.
  Platform* platform = std::exchange(runtime_error_platform, nullptr);
  delete[] std::exchange(reserve, nullptr);
  if (platform != nullptr) {
    platform->RuntimeErrorBox(kRuntimeErrorOutOfMemory, place);
  }
  // Without a platform, or when the box could not be made: the same text,
  // formatted without allocating.
  std::fprintf(stderr, "Runtime error %d at %04X:%04X.\n",
               kRuntimeErrorOutOfMemory, static_cast<unsigned>(place >> 16),
               static_cast<unsigned>(place & 0xFFFF));
  std::_Exit(kRuntimeErrorOutOfMemory);
}

}  // namespace

std::string ApplicationErrorText(int code) {
  char text[48];
  std::snprintf(text, sizeof text, "Error code = %d. Continue?", code);
  return text;
}

std::string RuntimeErrorText(int error_number, std::uint32_t place) {
  char text[64];
  std::snprintf(text, sizeof text, "Runtime error %d at %04X:%04X.",
                error_number, static_cast<unsigned>(place >> 16),
                static_cast<unsigned>(place & 0xFFFF));
  return text;
}

Application::Application(Platform& platform) : platform_(platform) {
  runtime_error_platform = &platform_;
  if (reserve == nullptr) reserve = new char[kReserveSize];
  std::set_new_handler(OutOfMemory);
}

Application::~Application() {
  main_window_.reset();
  if (runtime_error_platform == &platform_) {
    std::set_new_handler(nullptr);
    runtime_error_platform = nullptr;
    delete[] std::exchange(reserve, nullptr);
  }
}

int Application::Start() {
  // Memory running out on the way ends the program in the run-time error
  // box (see OutOfMemory), so kErrorOutOfMemory is never the code here.
  main_window_ = InitMainWindow();
  const int code = main_window_ ? main_window_->Create() : kErrorCreateFailed;
  if (code != 0) {
    main_window_.reset();
    if (platform_.ApplicationErrorBox(code) == ErrorBoxAnswer::kEnd) {
      return code;
    }
    // Going on without a main window leaves nothing to run.
    return platform_.ApplicationErrorBox(kErrorNoMainWindow) ==
                   ErrorBoxAnswer::kEnd
               ? kErrorNoMainWindow
               : 0;
  }
  platform_.ShowWindow(main_window_->handle());
  return 0;
}

int Application::Run() {
  const int code = Start();
  if (!main_window_) return code;
  return platform_.RunMessageLoop();
}

int Application::ExecuteFileDialog(const Window& owner, int template_id,
                                   std::string& path_buffer) {
  const int result =
      platform_.RunFileDialog(owner.handle(), template_id, path_buffer);
  if (result < 0 &&
      platform_.ApplicationErrorBox(result) == ErrorBoxAnswer::kEnd) {
    platform_.EndMessageLoop(result);
  }
  return result;
}

}  // namespace textreel::platform
