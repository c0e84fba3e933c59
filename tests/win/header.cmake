# The public headers (wingif.h, and wingifx.h of the companion library)
# compile without a warning in the dialects of old toolchains: C89 and C99
# with -pedantic, C++98, and the newer ones whose compilers check the
# record layouts, with the 32- and 64-bit MinGW compilers found on the
# build machine.
# Once, in the x86 tree.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  return()
endif()
set(_header_probes header=include_only header_wingifx=wingifx_include_only)
foreach(_triplet i686-w64-mingw32 x86_64-w64-mingw32)
  find_program(WINGIF_${_triplet}_GCC NAMES ${_triplet}-gcc-posix ${_triplet}-gcc)
  find_program(WINGIF_${_triplet}_GXX NAMES ${_triplet}-g++-posix ${_triplet}-g++)
  set(_flags -pedantic -Wall -Wextra -Werror -fsyntax-only -I${CMAKE_SOURCE_DIR}/include)
  foreach(_probe ${_header_probes})
    string(REPLACE "=" ";" _probe ${_probe})
    list(GET _probe 0 _name)
    list(GET _probe 1 _file)
    set(_source ${CMAKE_SOURCE_DIR}/tests/win/header/${_file}.c)
    if(WINGIF_${_triplet}_GCC)
      foreach(_std c89 c99 c11)
        add_test(NAME ${_name}_${_triplet}_${_std}
          COMMAND ${WINGIF_${_triplet}_GCC} -std=${_std} ${_flags} -x c ${_source})
      endforeach()
    endif()
    if(WINGIF_${_triplet}_GXX)
      foreach(_std c++98 c++11)
        add_test(NAME ${_name}_${_triplet}_${_std}
          COMMAND ${WINGIF_${_triplet}_GXX} -std=${_std} ${_flags} -x c++ ${_source})
      endforeach()
    endif()
  endforeach()
endforeach()
