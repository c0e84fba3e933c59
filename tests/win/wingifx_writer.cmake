# The writer on a full disk: a 256 KiB tmpfs mounted for the run (root
# only; skipped elsewhere), seen by Wine through Z:.
if(TARGET win_wingifx_writer_test)
  add_test(NAME win_wingifx_writer_full_disk
    COMMAND sh -c "d=$(mktemp -d) && mount -t tmpfs -o size=256k tmpfs \"$d\" 2>/dev/null || exit 77; WINGIF_FULL_DIR=\"Z:$d\" \"$@\" --gtest_filter=*FullDisk*; r=$?; umount \"$d\"; rmdir \"$d\"; exit $r"
            sh ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:win_wingifx_writer_test>)
  set_tests_properties(win_wingifx_writer_full_disk PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1800)
endif()
