# Cross-compiling the Windows programs (64-bit) with Debian's mingw-w64, posix threads (for
# std::thread and std::mutex). scripts/build-windows.sh passes OF_WINDOWS_DEPS, the folder the
# Windows builds of libsodium and OpenSSL were installed to, and OF_WINEPREFIX for the tests.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(OF_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${OF_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${OF_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${OF_TRIPLE}-windres)

set(OF_WINDOWS_DEPS "/var/cache/orderform-windows/x86_64" CACHE PATH
    "the Windows builds of libsodium, libcrypto and libssl")
set(OF_WINEPREFIX "/var/cache/orderform-windows/wine" CACHE PATH "the Wine prefix the tests run in")
set(CMAKE_FIND_ROOT_PATH /usr/${OF_TRIPLE} ${OF_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One .exe with nothing beside it: the C++ run-time, libgcc and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest (and the test discovery after each build) runs the programs through Wine, quietly and
# without offering to install Mono or Gecko.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${OF_WINEPREFIX})
