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
# The commands that fill a disk, on a 64 KiB tmpfs mounted for the run (as
# root; skipped, code 77, where no file system can be mounted).
add_test(NAME win_cli_small_disk
  COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win/small_disk_run.sh --host
          /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/win/cli_test.py --small-disk
          $<TARGET_FILE:wingif-cli> $<TARGET_FILE:file_holder> ${CMAKE_SOURCE_DIR}/samples ${CMAKE_BINARY_DIR}/cli-small-disk-test)
set_tests_properties(win_cli_small_disk PROPERTIES TIMEOUT 600 SKIP_RETURN_CODE 77
  ENVIRONMENT "WINEPREFIX=${WINGIF_WINEPREFIX}")

# The editing commands, byte by byte.
add_test(NAME win_cli_edit
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/win/cli_edit_test.py
          $<TARGET_FILE:wingif-cli> ${CMAKE_SOURCE_DIR}/samples ${CMAKE_BINARY_DIR}/cli-edit-test ${WINGIF_SHARED_DIR}/corpus)
set_tests_properties(win_cli_edit PROPERTIES TIMEOUT 600 ENVIRONMENT "WINEPREFIX=${WINGIF_WINEPREFIX}")

# PNG and JPEG through Windows' codecs, read back by Pillow.
add_test(NAME win_cli_pictures
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/win/cli_pictures_test.py
          $<TARGET_FILE:wingif-cli> ${CMAKE_SOURCE_DIR}/samples ${CMAKE_BINARY_DIR}/cli-pictures-test ${WINGIF_SHARED_DIR}/corpus)
set_tests_properties(win_cli_pictures PROPERTIES TIMEOUT 600 ENVIRONMENT "WINEPREFIX=${WINGIF_WINEPREFIX}")

# Names of devices and a pipe (file_holder --pipe serves one) as inputs
# and outputs of the commands: refused at once, nothing left.
add_test(NAME win_cli_devices
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/win/cli_devices_test.py
          $<TARGET_FILE:wingif-cli> $<TARGET_FILE:file_holder> ${CMAKE_SOURCE_DIR}/samples ${CMAKE_BINARY_DIR}/cli-devices-test)
set_tests_properties(win_cli_devices PROPERTIES TIMEOUT 3600 RESOURCE_LOCK samples ENVIRONMENT "WINEPREFIX=${WINGIF_WINEPREFIX}")

# optimize on the corpus as Chromium's ImageDecoder shows it, beside gifsicle -O3.
add_test(NAME win_cli_optimize_chromium
  COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/win/cli_optimize_chromium_test.py
          $<TARGET_FILE:wingif-cli> ${CMAKE_BINARY_DIR}/cli-optimize-test ${WINGIF_SHARED_DIR}/corpus)
set_tests_properties(win_cli_optimize_chromium PROPERTIES TIMEOUT 3600 SKIP_RETURN_CODE 77 LABELS chromium
  ENVIRONMENT "WINEPREFIX=${WINGIF_WINEPREFIX}")
