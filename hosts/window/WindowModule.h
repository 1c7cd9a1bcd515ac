#pragma once
// The window host as a module of its own (window.so), which the program loads only when a
// window is asked for: a terminal run never loads SDL and its libraries. The module holds
// the window shell alone; the virtual PC and the cores below the hosts (hosts/clock, keys,
// vga) are the executable's, and the executable exports exactly what the module takes from
// them, so that there is one machine in the process (see CMakeLists.txt here).

#include <cstddef>
#include <string>

#include "hosts/window/WindowHost.h"

namespace pc::window {

/// The module's file: beside the program in the build tree, in the module folder of an
/// installed prefix (program/WindowLoader.h).
inline constexpr const char* kModuleFile = "window.so";
/// The one symbol the module exports: a `Module`.
inline constexpr const char* kModuleSymbol = "damen_window_module";
/// Changes with the entry's signature; the size of the settings is checked beside it.
inline constexpr int kModuleInterface = 1;

struct Module {
  int interface;
  std::size_t settingsSize;  ///< sizeof(WindowSettings) where the module was built
  /// Starts the process's one window host (WindowHost::Start); false with `error` one line.
  bool (*start)(const WindowSettings& settings, std::string& error);
};

}  // namespace pc::window
