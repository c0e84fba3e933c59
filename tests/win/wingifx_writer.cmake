# The writer on a full disk: a 256 KiB tmpfs mounted for the run (root
# only; skipped elsewhere), seen by Wine through Z:.
if(TARGET win_wingifx_writer_test)
  add_test(NAME win_wingifx_writer_full_disk
    COMMAND sh -c "d=$(mktemp -d) && mount -t tmpfs -o size=256k tmpfs \"$d\" 2>/dev/null || exit 77; WINGIF_FULL_DIR=\"Z:$d\" \"$@\" --gtest_filter=*FullDisk*; r=$?; umount \"$d\"; rmdir \"$d\"; exit $r"
            sh ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:win_wingifx_writer_test>)
  set_tests_properties(win_wingifx_writer_full_disk PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 1800)
endif()

# The bytes of quantised animations: listed by each tree's writer test, and
# in the x64 tree (given the x86 tree) compared with the x86 tree's listing.
if(TARGET win_wingifx_writer_test)
  set_property(TEST win_wingifx_writer_test APPEND PROPERTY ENVIRONMENT "WINGIF_WRITER_DIGESTS=${CMAKE_BINARY_DIR}/writer-digests.txt")
  set_property(TEST win_wingifx_writer_test APPEND PROPERTY FIXTURES_SETUP writer_digests)
  if(WINGIF_ARCH STREQUAL "x64" AND WINGIF_X86_TREE)
    # Skipped (77) when the x86 tree's tests have not run yet.
    add_test(NAME win_wingifx_writer_bytes_match_x86
      COMMAND sh -c "if [ -f \"$0\" ]; then diff \"$0\" \"$1\"; else echo \"no listing of the x86 tree: run its tests first\"; exit 77; fi"
        ${WINGIF_X86_TREE}/writer-digests.txt ${CMAKE_BINARY_DIR}/writer-digests.txt)
    set_tests_properties(win_wingifx_writer_bytes_match_x86 PROPERTIES FIXTURES_REQUIRED writer_digests SKIP_RETURN_CODE 77)
  endif()
endif()
