# wingif-cli's commands on the samples, under Wine and the test display.
add_test(NAME win_cli_commands
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/win/cli_test.py
          $<TARGET_FILE:wingif-cli> ${CMAKE_SOURCE_DIR}/samples ${CMAKE_BINARY_DIR}/cli-test
          ${WINGIF_SHARED_DIR}/corpus)
set_tests_properties(win_cli_commands PROPERTIES TIMEOUT 300 RESOURCE_LOCK "clipboard;samples" SKIP_RETURN_CODE 77
  ENVIRONMENT "WINEPREFIX=${WINGIF_WINEPREFIX}")
