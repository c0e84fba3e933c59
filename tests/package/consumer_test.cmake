# The package as a user gets it: the x86 tree's cpack ZIP (both
# architectures when the x64 tree is built) unpacked into an empty folder,
# then for this tree's architecture ARCH
# - a CMake consumer with the project's MinGW toolchain, whose package search
#   is ONLY in its root: found through CMAKE_FIND_ROOT_PATH on x86 and
#   wingif_DIR on x64 (the two ways the README gives), the DLL copied beside
#   the program by its build;
# - the MSVC-mode client as a CMake project with an MSVC-style toolchain
#   (clang-cl, lld-link), found the same way, which must get wingif.lib;
# each program run under this tree's Wine.
set(work ${BUILD_DIR}/package-test)
set(sdk ${work}/sdk)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/cpack ${sdk})

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}${err}")
  endif()
  set(run_output "${out}${err}" PARENT_SCOPE)
endfunction()

run(${CMAKE_CPACK_COMMAND} --config ${PACKAGE_TREE}/CPackConfig.cmake -B ${work}/cpack)
file(GLOB zip ${work}/cpack/wingif-*.zip)
list(LENGTH zip zips)
if(NOT zips EQUAL 1)
  message(FATAL_ERROR "expected one ZIP, found: ${zip}")
endif()
run(${CMAKE_COMMAND} -E chdir ${sdk} ${CMAKE_COMMAND} -E tar xf ${zip})
message(STATUS "unpacked ${zip}")

set(expected include/wingif.h include/wingifx.h lib/cmake/wingif/wingifConfig.cmake lib/cmake/wingif/wingifConfigVersion.cmake LICENSE)
foreach(f wingif.dll wingifx.dll wingif-cli.exe wingif-view.exe)
  list(APPEND expected bin/${ARCH}/${f})
endforeach()
foreach(f libwingif.dll.a wingif.lib wingif.def libwingifx.dll.a wingifx.lib wingifx.def)
  list(APPEND expected lib/${ARCH}/${f})
endforeach()
foreach(f ${expected})
  if(NOT EXISTS ${sdk}/${f})
    message(FATAL_ERROR "the package lacks ${f}")
  endif()
endforeach()
# Only what a user needs: the config package is its only CMake code, and
# nothing of the build (tests, samples, object files) comes along.
file(GLOB_RECURSE cmake_files RELATIVE ${sdk} ${sdk}/*.cmake ${sdk}/*CMakeLists.txt)
list(FILTER cmake_files EXCLUDE REGEX "^lib/cmake/wingif/wingifConfig(Version)?\\.cmake$")
file(GLOB_RECURSE build_files RELATIVE ${sdk} ${sdk}/*.obj ${sdk}/*.o ${sdk}/*_test.exe ${sdk}/samples/*)
if(cmake_files OR build_files)
  message(FATAL_ERROR "the package holds files a user does not need: ${cmake_files} ${build_files}")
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
