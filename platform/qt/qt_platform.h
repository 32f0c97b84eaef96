// The platform on Qt 6 Widgets.
//
// OpenQtPlatform starts Qt and returns the Platform the shell runs on. This
// header includes no Qt header, so that the programs' main files do not
// either; everything of Qt stays inside platform/qt/.

#ifndef TEXTREEL_PLATFORM_QT_QT_PLATFORM_H_
#define TEXTREEL_PLATFORM_QT_QT_PLATFORM_H_

#include <memory>
#include <string_view>

#include "platform/platform.h"

namespace textreel::platform {

// Starts Qt for the program named `program_name`. `argc` and `argv` are
// main's and must outlive the platform. Where no graphical display can be
// opened, prints one line saying so to standard error and returns null; the
// program then exits with code 1. Qt's offscreen platform
// (QT_QPA_PLATFORM=offscreen) needs no display.
std::unique_ptr<Platform> OpenQtPlatform(int& argc, char** argv,
                                         std::string_view program_name);

}  // namespace textreel::platform

#endif  // TEXTREEL_PLATFORM_QT_QT_PLATFORM_H_
