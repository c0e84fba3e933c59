# The reference for how a browser shows animated GIFs: the golden table of
# Chromium's frames (chromium_frames.tsv), Pillow's frames checked against
# it, a rerun of Chromium against it (label "chromium"; `ctest -LE chromium`
# leaves it out), and wingifx's frames compared with it.
set(WINGIF_PYTHON /usr/bin/python3)
set(WINGIF_ORACLE_DIR ${CMAKE_SOURCE_DIR}/tests/oracle)

if(EXISTS ${WINGIF_PYTHON})
  add_test(NAME oracle_pillow_crosscheck
    COMMAND ${WINGIF_PYTHON} ${WINGIF_ORACLE_DIR}/pillow_crosscheck.py ${WINGIF_SHARED_DIR}/corpus)
  set_tests_properties(oracle_pillow_crosscheck PROPERTIES SKIP_RETURN_CODE 77 LABELS oracle TIMEOUT 300)
  add_test(NAME oracle_chromium_rerun
    COMMAND ${WINGIF_PYTHON} ${WINGIF_ORACLE_DIR}/chromium_frames.py check --corpus ${WINGIF_SHARED_DIR}/corpus)
  set_tests_properties(oracle_chromium_rerun PROPERTIES SKIP_RETURN_CODE 77 LABELS "oracle;chromium" TIMEOUT 600)
endif()

if(NOT WINGIF_BUILD_TESTS)
  return()
endif()

find_package(OpenSSL QUIET)
if(OpenSSL_FOUND)
  add_library(wingif_oracle STATIC ${WINGIF_ORACLE_DIR}/golden_table.cpp ${WINGIF_ORACLE_DIR}/frame_digest.cpp)
  target_include_directories(wingif_oracle PUBLIC ${WINGIF_ORACLE_DIR})
  target_compile_definitions(wingif_oracle PUBLIC WINGIF_ORACLE_TABLE="${WINGIF_ORACLE_DIR}/chromium_frames.tsv")
  target_link_libraries(wingif_oracle PUBLIC OpenSSL::Crypto)
  add_executable(oracle_golden_table_test ${WINGIF_ORACLE_DIR}/golden_table_test.cpp)
  target_link_libraries(oracle_golden_table_test PRIVATE wingif_oracle wingif_test_main)
  add_test(NAME oracle_golden_table_test COMMAND oracle_golden_table_test)
  set_tests_properties(oracle_golden_table_test PROPERTIES LABELS oracle)
else()
  message(STATUS "the oracle's C++ tests are not built: they need libssl-dev")
endif()

if(TARGET wingifx_core AND TARGET wingif_oracle)
  add_executable(oracle_wingifx_golden_test ${WINGIF_ORACLE_DIR}/wingifx_golden_test.cpp)
  target_link_libraries(oracle_wingifx_golden_test PRIVATE wingifx_core wingif_oracle wingif_test_main)
  add_test(NAME oracle_wingifx_golden_test COMMAND oracle_wingifx_golden_test)
  set_tests_properties(oracle_wingifx_golden_test PROPERTIES LABELS oracle TIMEOUT 900 SKIP_RETURN_CODE 77
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1")
endif()

# An interlaced frame still arriving against Chromium's looks of it
# (chromium_partial.py regen records them; no Chromium needed here).
if(TARGET wingifx_core)
  add_executable(oracle_wingifx_partial_test ${WINGIF_ORACLE_DIR}/wingifx_partial_test.cpp)
  target_compile_definitions(oracle_wingifx_partial_test PRIVATE WINGIF_ORACLE_DIR="${WINGIF_ORACLE_DIR}")
  target_link_libraries(oracle_wingifx_partial_test PRIVATE wingifx_core wingif_test_main)
  add_test(NAME oracle_wingifx_partial_test COMMAND oracle_wingifx_partial_test)
  set_tests_properties(oracle_wingifx_partial_test PROPERTIES LABELS oracle)
endif()
