# The cross tree: wingif.dll, its import libraries and the tests that run
# under Wine.

set(WINGIF_DEF ${CMAKE_SOURCE_DIR}/include/wingif.def)

add_library(wingif SHARED ${WINGIF_CORE_SOURCES} ${WINGIF_BRIDGE_SOURCES} ${WINGIF_PORTABLE_BRIDGE_SOURCES} ${WINGIF_DEF})
# ld's own import library goes aside; clients use the dlltool one below.
set_target_properties(wingif PROPERTIES PREFIX "" OUTPUT_NAME wingif ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ld-implib)
target_include_directories(wingif PUBLIC ${CMAKE_SOURCE_DIR}/include PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(wingif PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_compile_options(wingif PRIVATE ${WINGIF_WARNINGS})
# No exceptions in the DLL: the unwinder would link winpthreads, which keeps a
# thread slot per load (see src/frame/allocation_win32.cpp).
target_compile_options(wingif PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
# --kill-at turns the decorated names of the .def into undecorated exports;
# -static keeps libgcc/libstdc++/winpthread out of the import table.
target_link_options(wingif PRIVATE -static -Wl,--kill-at -Wl,--enable-stdcall-fixup)
target_link_libraries(wingif PRIVATE user32 gdi32 kernel32)

# Import libraries from the decorated .def: ld's own implib names the
# imports undecorated, which stdcall clients cannot link.
set(WINGIF_IMPLIB ${CMAKE_BINARY_DIR}/lib/libwingif.dll.a)
set(WINGIF_MSVC_LIB ${CMAKE_BINARY_DIR}/lib/wingif.lib)
find_program(WINGIF_DLLTOOL NAMES i686-w64-mingw32-dlltool REQUIRED)
find_program(WINGIF_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
add_custom_command(OUTPUT ${WINGIF_IMPLIB}
  COMMAND ${WINGIF_DLLTOOL} -k -d ${WINGIF_DEF} -D wingif.dll -l ${WINGIF_IMPLIB}
  DEPENDS ${WINGIF_DEF} VERBATIM)
set(WINGIF_IMPLIB_OUTPUTS ${WINGIF_IMPLIB})
if(WINGIF_LLVM_DLLTOOL)
  add_custom_command(OUTPUT ${WINGIF_MSVC_LIB}
    COMMAND ${WINGIF_LLVM_DLLTOOL} -m i386 -k -d ${WINGIF_DEF} -D wingif.dll -l ${WINGIF_MSVC_LIB}
    DEPENDS ${WINGIF_DEF} VERBATIM)
  list(APPEND WINGIF_IMPLIB_OUTPUTS ${WINGIF_MSVC_LIB})
endif()
add_custom_target(wingif_implibs ALL DEPENDS ${WINGIF_IMPLIB_OUTPUTS} wingif)

# What a client links: the header and the dlltool import library.
add_library(wingif_client INTERFACE)
target_include_directories(wingif_client INTERFACE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(wingif_client INTERFACE ${WINGIF_IMPLIB})
add_dependencies(wingif_client wingif_implibs)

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
  # time: `clipboard` (one per display) and `corpus` (the library opens
  # files without sharing, so two programs reading the same corpus file at
  # once would see each other's exclusive opens).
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
endif()

# Further Windows programs (clients in C, tools) add themselves here.
file(GLOB WINGIF_WIN_CMAKE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/*.cmake ${CMAKE_SOURCE_DIR}/docs/examples/*.cmake)
if(WINGIF_BUILD_TESTS)
  file(GLOB WINGIF_WIN_TEST_CMAKE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/win/*.cmake)
  list(FILTER WINGIF_WIN_TEST_CMAKE EXCLUDE REGEX "/programs\\.cmake$")
  list(APPEND WINGIF_WIN_CMAKE ${WINGIF_WIN_TEST_CMAKE})
endif()
foreach(extra ${WINGIF_WIN_CMAKE})
  include(${extra})
endforeach()
include(cmake/Package.cmake)
