# The cross tree: wingif.dll, its import libraries and the tests that run
# under Wine.

enable_language(RC)
include(cmake/WindowsDll.cmake)

# x86 does its floating point in SSE2 registers, as x64 does, not in the
# x87's 80-bit ones: the quantiser's sums and comparisons then round the
# same way on both, and the same frames give the same file from either
# DLL (win_wingifx_writer_bytes_match_x86). Every x86 processor since the
# Pentium 4 has SSE2.
if(WINGIF_ARCH STREQUAL "x86")
  add_compile_options(-msse2 -mfpmath=sse)
endif()

# wingif.dll for this tree's architecture (x86 or x64), its import
# libraries and the INTERFACE target wingif_client that programs link.
# A further DLL of the SDK is one more wingif_add_dll call.
set(WINGIF_DEF ${CMAKE_SOURCE_DIR}/include/wingif.def)
wingif_add_dll(wingif DEF ${WINGIF_DEF} DESCRIPTION "wingif GIF library"
  HEADERS ${CMAKE_SOURCE_DIR}/include/wingif.h
  SOURCES ${WINGIF_CORE_SOURCES} ${WINGIF_BRIDGE_SOURCES} ${WINGIF_PORTABLE_BRIDGE_SOURCES})
set(WINGIF_IMPLIB ${wingif_IMPLIB})
set(WINGIF_MSVC_LIB ${wingif_MSVC_LIB})

include(cmake/Wingifx.cmake)

if(WINGIF_BUILD_TESTS)
  # Test support shared by the test programs (portable helpers + Win32
  # ones), and the GoogleTest main they all use.
  file(GLOB WINGIF_TEST_SUPPORT CONFIGURE_DEPENDS tests/support/*.cpp)
  list(FILTER WINGIF_TEST_SUPPORT EXCLUDE REGEX "_native\\.cpp$|/test_main\\.cpp$")
  add_library(wingif_test_support STATIC ${WINGIF_TEST_SUPPORT})
  target_include_directories(wingif_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/support ${CMAKE_SOURCE_DIR}/include)
  target_compile_definitions(wingif_test_support PUBLIC WINGIF_SHARED_DIR="${WINGIF_SHARED_DIR}" UNICODE _UNICODE NOMINMAX)
  target_link_libraries(wingif_test_support PUBLIC user32 gdi32)
  add_library(wingif_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  target_link_libraries(wingif_test_main PUBLIC wingif_test_support GTest::gtest)

  # One test program run under Wine (inside the xvfb-run of the test
  # script), linked to the DLL through its import library. LOCKS names the
  # shared resources it uses, which CTest then gives to one program at a
  # time: `clipboard` (one per display) and `progress-window` (programs
  # that find the progress window by its class see every program's window
  # on the display). Files are read with sharing, so programs may read the
  # same corpus file at once.
  function(wingif_add_win_test test_name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "LOCKS")
    add_executable(win_${test_name} ${CMAKE_SOURCE_DIR}/tests/win/${test_name}.cpp)
    target_link_libraries(win_${test_name} PRIVATE wingif_client wingif_test_main)
    target_link_options(win_${test_name} PRIVATE -static)
    add_dependencies(win_${test_name} wingif)
    add_test(NAME win_${test_name} COMMAND win_${test_name})
    # The corpus folder is compiled in; WINGIF_SHARED_DIR in ctest's
    # environment overrides it.
    set_tests_properties(win_${test_name} PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77)
    if(arg_LOCKS)
      set_tests_properties(win_${test_name} PROPERTIES RESOURCE_LOCK "${arg_LOCKS}")
    endif()
  endfunction()
  include(${CMAKE_SOURCE_DIR}/tests/win/programs.cmake)
  # Every tests/win/*_test.cpp must be registered there.
  file(GLOB WINGIF_WIN_TESTS CONFIGURE_DEPENDS tests/win/*_test.cpp)
  foreach(test_source ${WINGIF_WIN_TESTS})
    get_filename_component(test_name ${test_source} NAME_WE)
    if(NOT TARGET win_${test_name})
      message(FATAL_ERROR "${test_source} is not registered in tests/win/programs.cmake")
    endif()
  endforeach()

  # x64 has no callee-cleanup convention: the stack-pointer check of the
  # exports reports itself skipped there, and CTest shows it so.
  if(WINGIF_ARCH STREQUAL "x64")
    set_tests_properties(win_exports_stack_test PROPERTIES SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()

  # The corpus sweep lists a digest of every raster it decodes or loads; in
  # the x64 tree (given the x86 tree, as scripts/build.sh does) a test checks
  # that the x64 DLL's listing is the x86 DLL's, byte for byte.
  set(WINGIF_X86_TREE "" CACHE PATH "x64 tree only: the x86 tree, whose corpus rasters this tree's must equal and whose cpack makes the package this tree tests")
  set_property(TEST win_corpus_sweep_test APPEND PROPERTY ENVIRONMENT "WINGIF_SWEEP_RASTERS=${CMAKE_BINARY_DIR}/corpus-sweep-rasters.txt")
  set_property(TEST win_corpus_sweep_test APPEND PROPERTY FIXTURES_SETUP corpus_rasters)
  if(WINGIF_ARCH STREQUAL "x64" AND WINGIF_X86_TREE AND EXISTS ${WINGIF_SHARED_DIR}/corpus)
    # Skipped (77) when the x86 tree's tests have not run yet.
    add_test(NAME win_corpus_rasters_match_x86
      COMMAND sh -c "if [ -f \"$0\" ]; then diff \"$0\" \"$1\"; else echo \"no listing of the x86 tree: run its tests first\"; exit 77; fi"
        ${WINGIF_X86_TREE}/corpus-sweep-rasters.txt ${CMAKE_BINARY_DIR}/corpus-sweep-rasters.txt)
    set_tests_properties(win_corpus_rasters_match_x86 PROPERTIES FIXTURES_REQUIRED corpus_rasters SKIP_RETURN_CODE 77)
  endif()

  # The version resources and the manifest of the shipped binaries.
  target_link_libraries(win_version_resource_test PRIVATE version)
endif()

# Further Windows programs (clients in C, tools) add themselves here.
file(GLOB WINGIF_WIN_CMAKE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cmake)
if(WINGIF_BUILD_TESTS)
  file(GLOB WINGIF_WIN_TEST_CMAKE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*.cmake)
  list(FILTER WINGIF_WIN_TEST_CMAKE EXCLUDE REGEX "/programs\\.cmake$")
  list(APPEND WINGIF_WIN_CMAKE ${WINGIF_WIN_TEST_CMAKE})
endif()
foreach(extra ${WINGIF_WIN_CMAKE})
  include(${extra})
endforeach()
if(TARGET win_version_resource_test)
  add_dependencies(win_version_resource_test wingif-cli wingif-view)
endif()
include(cmake/Package.cmake)
