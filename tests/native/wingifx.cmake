# The wingifx tests link its core.
foreach(test_source ${WINGIF_NATIVE_TESTS})
  get_filename_component(test_name ${test_source} NAME_WE)
  if(test_name MATCHES "^wingifx_")
    target_link_libraries(native_${test_name} PRIVATE wingifx_core)
  endif()
endforeach()

# Every animation of the corpus re-written, then read back by Pillow and,
# when the oracle and Chromium are there, by Chromium.
if(TARGET anim_write_sizes)
  add_test(NAME wingifx_writer_readback
    COMMAND sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && \"$2\" --no-peers --keep \"$1\" >/dev/null && /usr/bin/python3 \"$3\" \"$1\""
            sh ${CMAKE_BINARY_DIR}/writer-readback $<TARGET_FILE:anim_write_sizes>
            ${CMAKE_SOURCE_DIR}/tests/native/wingifx_writer_readback.py)
  set_tests_properties(wingifx_writer_readback PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 3600 LABELS chromium
    ENVIRONMENT "WINGIF_SHARED_DIR=${WINGIF_SHARED_DIR};ASAN_OPTIONS=detect_leaks=1")
endif()
