# An MSVC-style toolchain for the package test: clang-cl and lld-link, with
# the MinGW headers standing in for the Windows SDK (there is no SDK or
# MSVC run-time here, so programs built with it have their own entry point
# and link kernel32 only). WINGIF_MSVC_ARCH: x86 or x64.
set(CMAKE_SYSTEM_NAME Windows)
if(WINGIF_MSVC_ARCH STREQUAL "x64")
  set(CMAKE_SYSTEM_PROCESSOR AMD64)
  set(_wingif_target x86_64-pc-windows-msvc)
  set(_wingif_headers /usr/x86_64-w64-mingw32/include)
  set(_wingif_arch_define _AMD64_)
else()
  set(CMAKE_SYSTEM_PROCESSOR X86)
  set(_wingif_target i686-pc-windows-msvc)
  set(_wingif_headers /usr/i686-w64-mingw32/include)
  set(_wingif_arch_define _X86_)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES WINGIF_MSVC_ARCH)
find_program(CMAKE_C_COMPILER NAMES clang-cl clang-cl-14 REQUIRED)
set(CMAKE_C_COMPILER_TARGET ${_wingif_target})
find_program(CMAKE_LINKER NAMES lld-link lld-link-14 REQUIRED)
find_program(CMAKE_AR NAMES llvm-lib llvm-lib-14 REQUIRED)
find_program(CMAKE_MT NAMES llvm-mt llvm-mt-14)
find_program(CMAKE_RC_COMPILER NAMES llvm-rc llvm-rc-14)
# -fgnuc-version lets the MinGW headers take their GCC paths; no security
# cookie, which needs the run-time.
set(CMAKE_C_FLAGS_INIT "-imsvc ${_wingif_headers} -fgnuc-version=4.2.1 -D${_wingif_arch_define} /GS-")
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "No SDK libraries here" FORCE)
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
