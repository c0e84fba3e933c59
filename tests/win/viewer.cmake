# The viewer under the test display: timed play against Chromium's frames,
# the step keys, scaling and scrolling, the error boxes (window_probe reads
# titles and boxes and sends keys from the Windows side). It takes the
# screen from the tests that look for windows by class (progress-window),
# whose windows would also cover its screenshots.
add_executable(window_probe ${CMAKE_SOURCE_DIR}/tests/win/window_probe.c)
target_link_libraries(window_probe PRIVATE shell32 user32)
target_link_options(window_probe PRIVATE -static)
add_test(NAME win_viewer
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/win/viewer_test.py
          $<TARGET_FILE:wingif-view> $<TARGET_FILE:window_probe> ${CMAKE_SOURCE_DIR}/tests/oracle/chromium_frames.py
          ${CMAKE_BINARY_DIR}/viewer-test ${WINGIF_SHARED_DIR}/corpus)
set_tests_properties(win_viewer PROPERTIES TIMEOUT 3600 SKIP_RETURN_CODE 77
  ENVIRONMENT "WINEPREFIX=${WINGIF_WINEPREFIX}" RESOURCE_LOCK "screen;samples;progress-window")
