#pragma once
// The window host is a module (hosts/window/WindowModule.h) that the program loads only
// when it opens a window. It is found from the executable's own path: a program in a
// `bin` folder is installed and takes `../lib/damen/window.so` of its prefix; anywhere
// else (the build tree) the module is beside the program.

#include <string>

#include "hosts/window/WindowModule.h"

/// The module's path for the executable at `executable` (an absolute path).
std::string WindowModulePath(const std::string& executable);

/// Loads the module beside this executable (/proc/self/exe) and checks that it was built
/// with it; null with `error` one line naming the file when it is missing or does not fit.
const pc::window::Module* LoadWindowModule(std::string& error);
