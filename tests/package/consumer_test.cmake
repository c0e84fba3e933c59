# The package as a user gets it: the x86 tree's cpack ZIP (both
# architectures when the x64 tree is built) unpacked into an empty folder,
# then for this tree's architecture ARCH
# - its layout: headers, binaries, import libraries, docs and examples,
#   samples, its own README, and each binary stripped with its debug file
#   (which addr2line reads back to a source line);
# - a CMake consumer with the project's MinGW toolchain, whose package search
#   is ONLY in its root: found through CMAKE_FIND_ROOT_PATH on x86 and
#   wingif_DIR on x64 (the two ways the README gives), the DLL copied beside
#   the program by its build;
# - the MSVC-mode client as a CMake project with an MSVC-style toolchain
#   (clang-cl, lld-link), found the same way, which must get wingif.lib;
# each program run under this tree's Wine.
set(work ${BUILD_DIR}/package-test)
include(${CMAKE_CURRENT_LIST_DIR}/unpack_zip.cmake)

set(binaries wingif.dll wingifx.dll wingif-cli.exe wingif-view.exe)
set(expected include/wingif.h include/wingifx.h lib/cmake/wingif/wingifConfig.cmake
  lib/cmake/wingif/wingifConfigVersion.cmake LICENSE README.md docs/API.md docs/tools.md docs/examples/CMakeLists.txt
  samples/orbit.gif samples/frames.gif samples/rings.gif)
foreach(f ${binaries})
  list(APPEND expected bin/${ARCH}/${f} debug/${ARCH}/${f}.debug)
endforeach()
foreach(f libwingif.dll.a wingif.lib wingif.def libwingifx.dll.a wingifx.lib wingifx.def)
  list(APPEND expected lib/${ARCH}/${f})
endforeach()
foreach(f decode_callback load_dib save_dib clipboard player writer)
  list(APPEND expected docs/examples/${f}.c)
endforeach()
foreach(f ${expected})
  if(NOT EXISTS ${sdk}/${f})
    message(FATAL_ERROR "the package lacks ${f}")
  endif()
endforeach()
# Only what a user needs: the config package and the examples' project are
# its only CMake code, and nothing of the build (tests, object files) comes
# along.
file(GLOB_RECURSE cmake_files RELATIVE ${sdk} ${sdk}/*.cmake ${sdk}/*CMakeLists.txt)
list(FILTER cmake_files EXCLUDE REGEX "^(lib/cmake/wingif/wingifConfig(Version)?\\.cmake|docs/examples/CMakeLists\\.txt)$")
file(GLOB_RECURSE build_files RELATIVE ${sdk} ${sdk}/*.obj ${sdk}/*.o ${sdk}/*_test.exe ${sdk}/*.tmp)
if(cmake_files OR build_files)
  message(FATAL_ERROR "the package holds files a user does not need: ${cmake_files} ${build_files}")
endif()
# The README is the package's own: it links against this folder, not the
# sources' scripts.
file(READ ${sdk}/README.md readme)
if(NOT readme MATCHES "## What is inside" OR readme MATCHES "scripts/")
  message(FATAL_ERROR "the package's README.md is not the SDK's")
endif()

# Each binary is stripped and names its debug file, which turns an address
# in the binary into the function and source line it belongs to.
foreach(f ${binaries})
  run(${OBJDUMP} -h ${sdk}/bin/${ARCH}/${f})
  if(run_output MATCHES "\\.debug_info" OR NOT run_output MATCHES "\\.gnu_debuglink")
    message(FATAL_ERROR "bin/${ARCH}/${f} is not stripped with a link to its debug file:\n${run_output}")
  endif()
  run(${OBJCOPY} --dump-section .gnu_debuglink=${work}/debuglink.bin ${sdk}/bin/${ARCH}/${f} ${work}/scratch.bin)
  file(STRINGS ${work}/debuglink.bin link LIMIT_COUNT 1)
  if(NOT link STREQUAL "${f}.debug")
    message(FATAL_ERROR "bin/${ARCH}/${f} names \"${link}\" as its debug file")
  endif()
endforeach()
run(${NM} ${sdk}/debug/${ARCH}/wingifx.dll.debug)
string(REGEX MATCH "([0-9a-f]+) T _?WgxOpenMemory(@16)?\n" line "${run_output}")
if(NOT line)
  message(FATAL_ERROR "debug/${ARCH}/wingifx.dll.debug has no symbol WgxOpenMemory")
endif()
run(${ADDR2LINE} -f -e ${sdk}/debug/${ARCH}/wingifx.dll.debug 0x${CMAKE_MATCH_1})
if(NOT run_output MATCHES "WgxOpenMemory[^\n]*\n[^\n]*src/wingifx/[a-z_]+\\.cpp:[0-9]+")
  message(FATAL_ERROR "addr2line does not place WgxOpenMemory in the sources: ${run_output}")
endif()

if(ARCH STREQUAL "x64")
  set(find_sdk -Dwingif_DIR=${sdk}/lib/cmake/wingif)
  set(machine i386:x86-64)
else()
  set(find_sdk -DCMAKE_FIND_ROOT_PATH=${sdk})
  set(machine i386)
endif()
set(wine env WINEDEBUG=-all WINEPREFIX=${WINEPREFIX} wine)

set(consumer ${work}/consumer)
run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer -B ${consumer} -G Ninja
  -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} ${find_sdk})
run(${CMAKE_COMMAND} --build ${consumer})
foreach(dll wingif.dll wingifx.dll)
  if(NOT EXISTS ${consumer}/${dll})
    message(FATAL_ERROR "the build did not copy ${dll} beside consumer.exe")
  endif()
endforeach()
run(${wine} ${consumer}/consumer.exe)
message(STATUS "${ARCH} MinGW consumer: ${run_output}")

# The same SDK through an MSVC-style toolchain (clang-cl, lld-link), with a
# kernel32 import library made here (there is no Windows SDK).
if(LLVM_DLLTOOL AND KERNEL32_DEF)
  set(msvc ${work}/msvc)
  file(MAKE_DIRECTORY ${msvc})
  run(${LLVM_DLLTOOL} -m ${machine} -k -d ${KERNEL32_DEF} -D kernel32.dll -l ${msvc}/kernel32.lib)
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer_msvc -B ${msvc}/build -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/tests/package/toolchain-clang-cl.cmake -DWINGIF_MSVC_ARCH=${ARCH}
    ${find_sdk} -DCLIENTS_DIR=${SOURCE_DIR}/tests/win/clients -DKERNEL32_LIB=${msvc}/kernel32.lib)
  run(${CMAKE_COMMAND} --build ${msvc}/build)
  run(${CMAKE_COMMAND} -E chdir ${msvc}/build ${wine} ${msvc}/build/client.exe)
  message(STATUS "${ARCH} MSVC-mode client: ${run_output}")
else()
  message(STATUS "llvm-dlltool, clang or lld missing: no MSVC-mode client")
endif()
