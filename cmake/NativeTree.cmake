# The native tree: the portable core (frame, container, codec) over the
# kernel stand-in of src/host, with sanitizers, tests, fuzzers and benches.

option(WINGIF_SANITIZE "Build the native tree with AddressSanitizer and UBSan" ON)
if(WINGIF_SANITIZE)
  set(WINGIF_SANITIZER_FLAGS -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_compile_options(${WINGIF_SANITIZER_FLAGS})
  add_link_options(${WINGIF_SANITIZER_FLAGS})
endif()

add_library(wingif_host STATIC ${WINGIF_HOST_SOURCES})
target_include_directories(wingif_host PUBLIC ${CMAKE_SOURCE_DIR}/src/host/include)
target_compile_options(wingif_host PRIVATE ${WINGIF_WARNINGS})
find_package(Threads REQUIRED)
target_link_libraries(wingif_host PUBLIC Threads::Threads)

add_library(wingif_core STATIC ${WINGIF_CORE_SOURCES} ${WINGIF_PORTABLE_BRIDGE_SOURCES})
target_include_directories(wingif_core PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_compile_options(wingif_core PRIVATE ${WINGIF_WARNINGS})
# The decoder's bit buffer is the target's register (64 bits here, 32 in
# the x86 DLL); 32 builds the x86 DLL's code path in this tree, so that
# its tests and differential fuzzers check it too (scripts/test.sh and
# scripts/fuzz.sh do).
set(WINGIF_LZW_WORD_BITS "" CACHE STRING "Decoder bit buffer width, 32 or 64 (empty: the target's)")
if(WINGIF_LZW_WORD_BITS)
  target_compile_definitions(wingif_core PRIVATE WINGIF_LZW_WORD_BITS=${WINGIF_LZW_WORD_BITS})
endif()
target_link_libraries(wingif_core PUBLIC wingif_host)

# The reference coders, which the production coders are checked against:
# for tests, fuzzers and benchmarks only, never part of the library.
file(GLOB WINGIF_REFERENCE_SOURCES CONFIGURE_DEPENDS src/codec/reference/*.cpp)
add_library(wingif_reference STATIC ${WINGIF_REFERENCE_SOURCES})
target_compile_options(wingif_reference PRIVATE ${WINGIF_WARNINGS})
target_link_libraries(wingif_reference PUBLIC wingif_core)

include(cmake/Wingifx.cmake)

# Test support of the tests, fuzzers and benches: files, fixture
# builders, the GIF walker, the stand-in's leak counts, the coder runner.
# The GoogleTest main lives apart, so that the support needs no GoogleTest.
file(GLOB WINGIF_TEST_SUPPORT CONFIGURE_DEPENDS tests/support/*.cpp)
list(FILTER WINGIF_TEST_SUPPORT EXCLUDE REGEX "_win32\\.cpp$|/test_main\\.cpp$")
add_library(wingif_test_support STATIC ${WINGIF_TEST_SUPPORT})
target_include_directories(wingif_test_support PUBLIC ${CMAKE_SOURCE_DIR}/tests/support)
target_compile_definitions(wingif_test_support PUBLIC WINGIF_SHARED_DIR="${WINGIF_SHARED_DIR}")
target_link_libraries(wingif_test_support PUBLIC wingif_core wingif_reference)

# giflib is a test-only peer (conformance and round trips).
find_library(WINGIF_GIFLIB gif)
find_path(WINGIF_GIFLIB_INCLUDE gif_lib.h)

if(WINGIF_BUILD_TESTS)
  add_library(wingif_test_main STATIC ${CMAKE_SOURCE_DIR}/tests/support/test_main.cpp)
  target_link_libraries(wingif_test_main PUBLIC wingif_test_support GTest::gtest)

  file(GLOB WINGIF_NATIVE_TESTS CONFIGURE_DEPENDS tests/native/*_test.cpp)
  foreach(test_source ${WINGIF_NATIVE_TESTS})
    get_filename_component(test_name ${test_source} NAME_WE)
    add_executable(native_${test_name} ${test_source})
    target_link_libraries(native_${test_name} PRIVATE wingif_test_main)
    if(WINGIF_GIFLIB AND WINGIF_GIFLIB_INCLUDE)
      target_compile_definitions(native_${test_name} PRIVATE WINGIF_HAVE_GIFLIB=1)
      target_include_directories(native_${test_name} PRIVATE ${WINGIF_GIFLIB_INCLUDE})
      target_link_libraries(native_${test_name} PRIVATE ${WINGIF_GIFLIB})
    endif()
    add_test(NAME native_${test_name} COMMAND native_${test_name})
    # The corpus folder is compiled in; WINGIF_SHARED_DIR in ctest's
    # environment overrides it.
    set_tests_properties(native_${test_name} PROPERTIES TIMEOUT 900 SKIP_RETURN_CODE 77
      ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
  endforeach()
endif()

# Fuzz targets and benchmarks add themselves.
file(GLOB WINGIF_NATIVE_CMAKE CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*.cmake ${CMAKE_SOURCE_DIR}/bench/*.cmake ${CMAKE_SOURCE_DIR}/tests/native/*.cmake
  ${CMAKE_SOURCE_DIR}/tests/oracle/*.cmake)
foreach(extra ${WINGIF_NATIVE_CMAKE})
  include(${extra})
endforeach()
