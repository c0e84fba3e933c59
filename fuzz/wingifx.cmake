# The wingifx fuzz targets (rendering, the writer's round trip) link its
# core, instrumented for coverage.
if(WINGIF_FUZZ)
  target_compile_options(wingifx_core PRIVATE -fsanitize=fuzzer-no-link)
  foreach(wingifx_fuzzer wingifx_render_fuzzer wingifx_writer_fuzzer wingifx_incremental_fuzzer
      wingifx_edit_fuzzer)
    if(TARGET ${wingifx_fuzzer})
      target_link_libraries(${wingifx_fuzzer} PRIVATE wingifx_core)
    endif()
  endforeach()
endif()

# Its replay of the saved inputs (tests/native/regress_replay_test.cpp).
foreach(replayed replay_wingifx_render_fuzzer replay_wingifx_incremental_fuzzer replay_wingifx_edit_fuzzer)
  if(TARGET ${replayed})
    target_link_libraries(${replayed} PRIVATE wingifx_core)
  endif()
endforeach()
