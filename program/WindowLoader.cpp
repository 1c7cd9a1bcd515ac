#include "program/WindowLoader.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <string_view>

std::string WindowModulePath(const std::string& executable, const std::string& folder) {
  const std::size_t slash = executable.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : executable.substr(0, slash);
  const std::size_t parent = directory.rfind('/');
  const std::string_view last =
      std::string_view(directory).substr(parent == std::string::npos ? 0 : parent + 1);
  if (last == "bin") {
    const std::string prefix = parent == std::string::npos ? "." : directory.substr(0, parent);
    return prefix + "/" + folder + "/" + pc::window::kModuleFile;
  }
  return directory + "/" + pc::window::kModuleFile;
}

const pc::window::Module* LoadWindowModule(std::string& error) {
  char executable[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", executable, sizeof executable - 1);
  if (length <= 0) {
    error = "kein Fenster: der Ort des Programms ist unbekannt (/proc/self/exe)";
    return nullptr;
  }
  executable[length] = 0;
  const std::string path = WindowModulePath(executable, DAMEN_MODULE_DIR);
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    error = "kein Fenster: " + path + " fehlt";
    return nullptr;
  }
  // The module itself is bound at once (it is linked with -z now): a symbol the
  // executable does not export is a failure here, not later in the window. SDL's many
  // libraries below it stay lazy, as they were when linked into the program.
  void* module = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (module == nullptr) {
    error = std::string("kein Fenster: ") + dlerror();
    return nullptr;
  }
  const auto* entry =
      static_cast<const pc::window::Module*>(dlsym(module, pc::window::kModuleSymbol));
  if (entry == nullptr || entry->interface != pc::window::kModuleInterface ||
      entry->settingsSize != sizeof(pc::WindowSettings)) {
    error = "kein Fenster: " + path + " gehört nicht zu diesem Programm";
    return nullptr;
  }
  return entry;
}
