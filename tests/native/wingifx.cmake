# The wingifx tests link its core.
foreach(test_source ${WINGIF_NATIVE_TESTS})
  get_filename_component(test_name ${test_source} NAME_WE)
  if(test_name MATCHES "^wingifx_")
    target_link_libraries(native_${test_name} PRIVATE wingifx_core)
  endif()
endforeach()
