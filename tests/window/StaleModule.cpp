// A window module of another build: its entry's interface is not the program's.

#include "hosts/window/WindowModule.h"

namespace {

bool Start(const pc::WindowSettings&, std::string& error) {
  error = "the stale module was started";
  return false;
}

}  // namespace

extern "C" [[gnu::visibility("default")]] const pc::window::Module damen_window_module{
    pc::window::kModuleInterface + 1, sizeof(pc::WindowSettings), &Start};
