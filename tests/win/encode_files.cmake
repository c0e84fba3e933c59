# Files that win_encode_dll_test writes under Wine are decoded afterwards by
# native peers (giflib through ctypes, Pillow) in this same run.
if(TARGET win_encode_dll_test)
  set(WINGIF_ENCODE_FILES_DIR ${CMAKE_BINARY_DIR}/encode-files)
  target_compile_definitions(win_encode_dll_test PRIVATE WINGIF_ENCODE_FILES_DIR="Z:${WINGIF_ENCODE_FILES_DIR}")
  set_tests_properties(win_encode_dll_test PROPERTIES FIXTURES_SETUP wingif_encode_files)
  add_test(NAME win_encode_files_native_decode
    COMMAND /usr/bin/python3 ${CMAKE_SOURCE_DIR}/tests/win/encode_files_check.py ${WINGIF_ENCODE_FILES_DIR})
  set_tests_properties(win_encode_files_native_decode PROPERTIES
    FIXTURES_REQUIRED wingif_encode_files SKIP_RETURN_CODE 77 TIMEOUT 1200)
endif()
