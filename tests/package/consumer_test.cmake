# The package as a user gets it: cpack's ZIP unpacked into an empty folder,
# then for each architecture in it
# - a CMake consumer with the project's MinGW toolchain, whose package search
#   is ONLY in its root: found through CMAKE_FIND_ROOT_PATH (x86) and
#   wingif_DIR (x64), the DLL copied beside the program by the build;
# - the MSVC-mode client as a CMake project with an MSVC-style toolchain
#   (clang-cl, lld-link), found the same way, which must get wingif.lib;
# each program run under the Wine of its architecture.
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

run(${CMAKE_CPACK_COMMAND} --config ${BUILD_DIR}/CPackConfig.cmake -B ${work}/cpack)
file(GLOB zip ${work}/cpack/wingif-*.zip)
list(LENGTH zip zips)
if(NOT zips EQUAL 1)
  message(FATAL_ERROR "expected one ZIP, found: ${zip}")
endif()
run(${CMAKE_COMMAND} -E chdir ${sdk} ${CMAKE_COMMAND} -E tar xf ${zip})
message(STATUS "unpacked ${zip}")

set(arches x86)
if(X64_TREE)
  list(APPEND arches x64)
endif()
set(expected include/wingif.h lib/cmake/wingif/wingifConfig.cmake lib/cmake/wingif/wingifConfigVersion.cmake LICENSE)
foreach(arch ${arches})
  foreach(f wingif.dll wingif-cli.exe wingif-view.exe)
    list(APPEND expected bin/${arch}/${f})
  endforeach()
  foreach(f libwingif.dll.a wingif.lib wingif.def)
    list(APPEND expected lib/${arch}/${f})
  endforeach()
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

foreach(arch ${arches})
  if(arch STREQUAL "x64")
    set(toolchain ${SOURCE_DIR}/cmake/toolchain-x86_64-mingw32.cmake)
    set(prefix ${WINEPREFIX64})
    set(find_sdk -Dwingif_DIR=${sdk}/lib/cmake/wingif)
    set(machine i386:x86-64)
    set(kernel32_def ${X64_TREE}/def/kernel32.def)
  else()
    set(toolchain ${SOURCE_DIR}/cmake/toolchain-i686-mingw32.cmake)
    set(prefix ${WINEPREFIX})
    set(find_sdk -DCMAKE_FIND_ROOT_PATH=${sdk})
    set(machine i386)
    set(kernel32_def ${SOURCE_DIR}/tests/win/clients/kernel32.def)
  endif()
  set(wine env WINEDEBUG=-all WINEPREFIX=${prefix} wine)

  set(consumer ${work}/consumer-${arch})
  run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer -B ${consumer} -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${toolchain} ${find_sdk})
  run(${CMAKE_COMMAND} --build ${consumer})
  if(NOT EXISTS ${consumer}/wingif.dll)
    message(FATAL_ERROR "${arch}: the build did not copy wingif.dll beside consumer.exe")
  endif()
  run(${wine} ${consumer}/consumer.exe)
  message(STATUS "${arch} MinGW consumer: ${run_output}")

  # The same SDK through an MSVC-style toolchain (clang-cl, lld-link):
  # wingif::wingif gives wingif.lib there.
  if(LLVM_DLLTOOL)
    set(msvc ${work}/msvc-${arch})
    file(MAKE_DIRECTORY ${msvc})
    run(${LLVM_DLLTOOL} -m ${machine} -k -d ${kernel32_def} -D kernel32.dll -l ${msvc}/kernel32.lib)
    run(${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer_msvc -B ${msvc}/build -G Ninja
      -DCMAKE_TOOLCHAIN_FILE=${SOURCE_DIR}/tests/package/toolchain-clang-cl.cmake -DWINGIF_MSVC_ARCH=${arch}
      ${find_sdk} -DCLIENTS_DIR=${SOURCE_DIR}/tests/win/clients -DKERNEL32_LIB=${msvc}/kernel32.lib)
    run(${CMAKE_COMMAND} --build ${msvc}/build)
    run(${CMAKE_COMMAND} -E chdir ${msvc}/build ${wine} ${msvc}/build/client.exe)
    message(STATUS "${arch} MSVC-mode client: ${run_output}")
  endif()
endforeach()
