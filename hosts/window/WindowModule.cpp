// The module's entry: the process's one window host, started for the program.

#include "hosts/window/WindowModule.h"

namespace {

pc::WindowHost host;

bool Start(const pc::WindowSettings& settings, std::string& error) {
  return host.Start(settings, error);
}

}  // namespace

extern "C" [[gnu::visibility("default")]] const pc::window::Module damen_window_module{
    pc::window::kModuleInterface, sizeof(pc::WindowSettings), &Start};
