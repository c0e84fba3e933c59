# Cross build for 64-bit Windows (x86-64) with mingw-w64, posix thread model.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
# Appended, so that -DCMAKE_FIND_ROOT_PATH=DIR (e.g. an unpacked wingif SDK)
# adds to the toolchain's own root instead of being hidden by it.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under 64-bit Wine in a win64 prefix of their own (the
# scripts prepare it; a 64-bit prefix cannot be shared with the 32-bit one).
if(NOT DEFINED WINGIF_WINEPREFIX)
  set(WINGIF_WINEPREFIX "$ENV{WINGIF_WINEPREFIX64}")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR env WINEDEBUG=-all WINEPREFIX=${WINGIF_WINEPREFIX} wine)
