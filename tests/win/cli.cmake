# wingif-cli's commands on the samples and the corpus, under Wine and the
# test display; file_holder keeps a file open as another program would.
add_executable(file_holder ${CMAKE_SOURCE_DIR}/tests/win/file_holder.c)
target_link_libraries(file_holder PRIVATE shell32)
target_link_options(file_holder PRIVATE -static)
add_test(NAME win_cli_commands
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/win/cli_test.py
          $<TARGET_FILE:wingif-cli> $<TARGET_FILE:file_holder> ${CMAKE_SOURCE_DIR}/samples ${CMAKE_BINARY_DIR}/cli-test
          ${WINGIF_SHARED_DIR}/corpus)
set_tests_properties(win_cli_commands PROPERTIES TIMEOUT 3600 RESOURCE_LOCK "clipboard;samples" SKIP_RETURN_CODE 77
  ENVIRONMENT "WINEPREFIX=${WINGIF_WINEPREFIX}")
