# The viewer, started on a sample under the test display, shows the picture.
add_test(NAME win_viewer_screenshot
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/win/viewer_screenshot.py
          $<TARGET_FILE:wingif-view> ${CMAKE_SOURCE_DIR}/samples/rings.gif)
set_tests_properties(win_viewer_screenshot PROPERTIES TIMEOUT 120
  ENVIRONMENT "WINEPREFIX=${WINGIF_WINEPREFIX}" RESOURCE_LOCK "screen;samples")
