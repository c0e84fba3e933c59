# The wingifx test programs link wingifx.dll through its import library.
foreach(test_source ${WINGIF_WIN_TESTS})
  get_filename_component(test_name ${test_source} NAME_WE)
  if(test_name MATCHES "^wingifx_")
    target_link_libraries(win_${test_name} PRIVATE wingifx_client ole32)
  endif()
endforeach()

# The header and import library from C89 and C99 programs.
foreach(_standard 90 99)
  add_executable(win_wingifx_c${_standard}_client ${CMAKE_SOURCE_DIR}/tests/win/clients/wingifx_c_client.c)
  set_target_properties(win_wingifx_c${_standard}_client PROPERTIES C_STANDARD ${_standard} C_EXTENSIONS OFF)
  target_compile_options(win_wingifx_c${_standard}_client PRIVATE -Wall -Wextra -Werror -pedantic)
  target_link_libraries(win_wingifx_c${_standard}_client PRIVATE wingifx_client gdi32)
  target_link_options(win_wingifx_c${_standard}_client PRIVATE -static)
  add_test(NAME win_wingifx_c${_standard}_client COMMAND win_wingifx_c${_standard}_client)
endforeach()

# Both DLLs: no standard container, throwing operator new or exception
# machinery in the shipped code (tests/win/dll_symbols_check.sh).
add_test(NAME dll_wingif_symbols COMMAND sh ${CMAKE_SOURCE_DIR}/tests/win/dll_symbols_check.sh ${CMAKE_NM} $<TARGET_FILE:wingif> GifError)
add_test(NAME dll_wingifx_symbols COMMAND sh ${CMAKE_SOURCE_DIR}/tests/win/dll_symbols_check.sh ${CMAKE_NM} $<TARGET_FILE:wingifx> WgxOpenMemory)
