# The companion library's native tests link its portable parts.
foreach(wingifx_test native_wingifx_writer_test native_wingifx_writer_api_test)
  if(TARGET ${wingifx_test})
    target_link_libraries(${wingifx_test} PRIVATE wingifx_core)
  endif()
endforeach()
