#pragma once
// The window host is a module (hosts/window/WindowModule.h) that the program loads only
// when it opens a window. It is found from the executable's own path: a program in a
// `bin` folder is installed and takes `window.so` from its prefix's module folder
// (DAMEN_MODULE_DIR, `lib/x86_64-linux-gnu/damen` on Debian); anywhere else (the build
// tree) the module is beside the program.

#include <string>

#include "hosts/window/WindowModule.h"

/// The module's path for the executable at `executable` (an absolute path), with
/// `folder` the module folder relative to an installed prefix.
std::string WindowModulePath(const std::string& executable, const std::string& folder);

/// Loads the module beside this executable (/proc/self/exe) and checks that it was built
/// with it; null with `error` one line naming the file when it is missing or does not fit.
const pc::window::Module* LoadWindowModule(std::string& error);
