# Installation and the ZIP package of the cross trees. Each tree installs
# its own architecture; the x86 tree's package (cpack) also takes in the
# x64 tree named by WINGIF_X64_TREE:
#   bin/x86/, bin/x64/   the DLLs and the tools, stripped
#   debug/x86/, debug/x64/  their debug information, one .debug file each
#   lib/x86/, lib/x64/   libwingif.dll.a, wingif.lib, wingif.def
#   lib/cmake/wingif/    config package: wingif::wingif for either architecture
#   include/             wingif.h, wingifx.h (one header each for both)
#   docs/ (examples/ included), samples/ (the project's own GIFs),
#   README.md (cmake/package/README.md), LICENSE
include(CMakePackageConfigHelpers)

set(WINGIF_X64_TREE "" CACHE PATH "Build tree of the x64 DLL, packaged beside this tree's (x86 tree only)")

get_property(WINGIF_PACKAGE_DLLS GLOBAL PROPERTY WINGIF_PACKAGE_DLLS)
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/wingifConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/wingifConfig.cmake @ONLY)
# One config serves both architectures, so the version check must not
# compare pointer sizes.
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/wingifConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${CMAKE_BINARY_DIR}/package/wingifConfig.cmake ${CMAKE_BINARY_DIR}/package/wingifConfigVersion.cmake
  DESTINATION lib/cmake/wingif)
# The package's README is its own (cmake/package/README.md: what is inside,
# how to link, the examples), not the README of the sources.
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/README.md ${CMAKE_BINARY_DIR}/package/README.md @ONLY)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/README.md DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION docs)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/samples/ DESTINATION samples FILES_MATCHING PATTERN "*.gif")
foreach(tool wingif-cli wingif-view)
  if(TARGET ${tool})
    wingif_install_binary(${tool})
  endif()
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME wingif)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
if(WINGIF_ARCH STREQUAL "x86" AND WINGIF_X64_TREE)
  set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};wingif;ALL;/;${WINGIF_X64_TREE};wingif;ALL;/")
  set(CPACK_PACKAGE_FILE_NAME wingif-${PROJECT_VERSION}-windows)
elseif(WINGIF_ARCH STREQUAL "x64")
  set(CPACK_PACKAGE_FILE_NAME wingif-${PROJECT_VERSION}-win64)
else()
  set(CPACK_PACKAGE_FILE_NAME wingif-${PROJECT_VERSION}-win32)
endif()
# wingif_install_binary strips each binary and keeps its debug information apart.
set(CPACK_STRIP_FILES FALSE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)

# The ZIP (made by the x86 tree's cpack), unpacked into an empty folder,
# used by CMake consumers with this tree's MinGW toolchain and with
# clang-cl/lld-link, for this tree's architecture, each program run under
# this tree's Wine. The x64 tree needs the x86 tree (WINGIF_X86_TREE).
if(WINGIF_ARCH STREQUAL "x86")
  set(_package_tree ${CMAKE_BINARY_DIR})
else()
  set(_package_tree ${WINGIF_X86_TREE})
endif()
find_program(WINGIF_ADDR2LINE NAMES ${WINGIF_TRIPLE}-addr2line REQUIRED)
if(_package_tree)
  add_test(NAME win_package_consumer
    COMMAND ${CMAKE_COMMAND}
      -DARCH=${WINGIF_ARCH}
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DPACKAGE_TREE=${_package_tree}
      -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
      -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}
      -DWINEPREFIX=${WINGIF_WINEPREFIX}
      -DKERNEL32_DEF=${_kernel32_def}
      -DLLVM_DLLTOOL=${WINGIF_LLVM_DLLTOOL}
      -DOBJDUMP=${CMAKE_OBJDUMP} -DOBJCOPY=${CMAKE_OBJCOPY} -DNM=${CMAKE_NM} -DADDR2LINE=${WINGIF_ADDR2LINE}
      -P ${CMAKE_SOURCE_DIR}/tests/package/consumer_test.cmake)
  set_tests_properties(win_package_consumer PROPERTIES TIMEOUT 900)
  # The ZIP's README followed alone: its commands build every example.
  add_test(NAME win_package_readme
    COMMAND ${CMAKE_COMMAND}
      -DARCH=${WINGIF_ARCH}
      -DBUILD_DIR=${CMAKE_BINARY_DIR}
      -DPACKAGE_TREE=${_package_tree}
      -DWINEPREFIX=${WINGIF_WINEPREFIX}
      -DMINGW_GCC=${CMAKE_C_COMPILER}
      -P ${CMAKE_SOURCE_DIR}/tests/package/readme_test.cmake)
  set_tests_properties(win_package_readme PROPERTIES TIMEOUT 900)
endif()
