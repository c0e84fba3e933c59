# The package's README followed by a newcomer: the commands of its ```sh
# blocks, run as written in the folder of the unpacked ZIP (MinGW, CMake
# and MSVC-mode builds of the examples, both architectures), then the
# programs of this tree's architecture ARCH run under its Wine.
set(work ${BUILD_DIR}/package-readme)
include(${CMAKE_CURRENT_LIST_DIR}/unpack_zip.cmake)

# (Newlines, not semicolons, part the awk statements: a CMake argument.)
run(awk "/^```sh$/ { inside = 1
 next }
 /^```/ { inside = 0 }
 inside" ${sdk}/README.md)
if(NOT run_output MATCHES "gcc" OR NOT run_output MATCHES "cmake --build" OR NOT run_output MATCHES "lld-link")
  message(FATAL_ERROR "the README's commands lack a MinGW, CMake or MSVC-mode build:\n${run_output}")
endif()
file(WRITE ${work}/readme-commands.sh "${run_output}")
run(${CMAKE_COMMAND} -E chdir ${sdk} sh -e ${work}/readme-commands.sh)
message(STATUS "the README's commands ran")

# The README's C snippets compile: each ```c block, its #include lines at
# the top of a file and its statements in a function.
run(awk "/^```c$/ { inside = 1\n n += 1\n file = dir \"/snippet-\" n \".c\"\n body = dir \"/body-\" n \".c\"\n next }
 /^```/ { inside = 0 }
 inside && /^#include/ { print > file\n next }
 inside { print > body }" dir=${work} ${sdk}/README.md)
file(GLOB snippets ${work}/snippet-*.c)
if(NOT snippets)
  message(FATAL_ERROR "the README has no C snippet")
endif()
foreach(snippet ${snippets})
  string(REPLACE "/snippet-" "/body-" body ${snippet})
  file(READ ${body} statements)
  file(APPEND ${snippet} "void snippet(void) {\n${statements}}\n")
  run(${MINGW_GCC} -c -Wall -Werror -Wno-unused-variable -I${sdk}/include ${snippet} -o ${snippet}.o)
endforeach()
message(STATUS "the README's C snippets compile")

set(wine env WINEDEBUG=-all WINEPREFIX=${WINEPREFIX} wine)
set(builds out/mingw-${ARCH} out/msvc-${ARCH})
if(ARCH STREQUAL "x64")
  list(APPEND builds out/cmake-x64)
endif()
foreach(build ${builds})
  set(dir ${sdk}/${build})
  # MinGW and CMake build every example; MSVC mode the three run below.
  set(examples load_dib player writer)
  if(NOT build MATCHES "msvc")
    list(APPEND examples decode_callback save_dib clipboard)
  endif()
  foreach(example ${examples})
    if(NOT EXISTS ${dir}/${example}.exe)
      message(FATAL_ERROR "the README's commands made no ${build}/${example}.exe")
    endif()
  endforeach()
  run(${wine} ${dir}/load_dib.exe ${sdk}/samples/rings.gif)
  if(NOT run_output MATCHES "96 x 64")
    message(FATAL_ERROR "${build}/load_dib.exe: ${run_output}")
  endif()
  string(REPLACE "/" "-" name ${build})
  run(${wine} ${dir}/writer.exe ${work}/${name}.gif)
  if(NOT run_output MATCHES "12 frames, loops forever")
    message(FATAL_ERROR "${build}/writer.exe: ${run_output}")
  endif()
  run(${wine} ${dir}/player.exe ${work}/${name}.gif --frames 13)
  if(NOT run_output MATCHES "frame 11: 80 ms\r?\nframe 0: 80 ms\r?\nplayed 13 frames")
    message(FATAL_ERROR "${build}/player.exe: ${run_output}")
  endif()
  message(STATUS "${build}: load_dib, writer and player ran")
endforeach()
