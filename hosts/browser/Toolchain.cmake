# The web build's compiler: Debian's emscripten (preset web). Its tools run on node; a
# node that is not Debian's finds emscripten's JavaScript parser only through NODE_PATH,
# so every compile and link starts with it. Tests built here run under node; its fetch
# must be off, or the generated script takes node for a browser.
set(CMAKE_CROSSCOMPILING_EMULATOR node --no-experimental-fetch CACHE STRING "runs the wasm tests")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
