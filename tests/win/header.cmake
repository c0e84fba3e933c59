# The public header compiles without a warning in the dialects of old
# toolchains: C89 and C99 with -pedantic, C++98, and the newer ones whose
# compilers check the record layouts, with the 32- and 64-bit MinGW
# compilers found on the build machine.
# Once, in the x86 tree.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL 4)
  return()
endif()
set(_header_probe ${CMAKE_SOURCE_DIR}/tests/win/header/include_only.c)
foreach(_triplet i686-w64-mingw32 x86_64-w64-mingw32)
  find_program(WINGIF_${_triplet}_GCC NAMES ${_triplet}-gcc-posix ${_triplet}-gcc)
  find_program(WINGIF_${_triplet}_GXX NAMES ${_triplet}-g++-posix ${_triplet}-g++)
  set(_flags -pedantic -Wall -Wextra -Werror -fsyntax-only -I${CMAKE_SOURCE_DIR}/include)
  if(WINGIF_${_triplet}_GCC)
    foreach(_std c89 c99 c11)
      add_test(NAME header_${_triplet}_${_std}
        COMMAND ${WINGIF_${_triplet}_GCC} -std=${_std} ${_flags} -x c ${_header_probe})
    endforeach()
  endif()
  if(WINGIF_${_triplet}_GXX)
    foreach(_std c++98 c++11)
      add_test(NAME header_${_triplet}_${_std}
        COMMAND ${WINGIF_${_triplet}_GXX} -std=${_std} ${_flags} -x c++ ${_header_probe})
    endforeach()
  endif()
endforeach()
