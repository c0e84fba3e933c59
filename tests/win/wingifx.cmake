# The wingifx test programs link wingifx.dll through its import library.
foreach(test_source ${WINGIF_WIN_TESTS})
  get_filename_component(test_name ${test_source} NAME_WE)
  if(test_name MATCHES "^wingifx_")
    target_link_libraries(win_${test_name} PRIVATE wingifx_client ole32)
    add_dependencies(win_${test_name} wingifx)
  endif()
endforeach()
