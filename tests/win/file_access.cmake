# The full-disk case of the file access test, on a 64 KiB tmpfs mounted for
# it (as root; skipped, code 77, where no file system can be mounted).
if(TARGET win_file_access_test)
  add_test(NAME win_file_access_small_disk
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/win/small_disk_run.sh $<TARGET_FILE:win_file_access_test>
            --gtest_filter=FileAccess.FailedSavesOnAFullDiskLeaveNoFile
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(win_file_access_small_disk PROPERTIES TIMEOUT 1800 SKIP_RETURN_CODE 77
    ENVIRONMENT "WINGIF_ROOT=${CMAKE_SOURCE_DIR};WINEPREFIX=${WINGIF_WINEPREFIX}")
endif()

# Devices and pipes are refused by both libraries alike.
if(TARGET win_file_access_test)
  target_link_libraries(win_file_access_test PRIVATE wingifx_client)
endif()
