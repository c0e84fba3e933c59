# The wingifx fuzz target links its core, instrumented for coverage.
if(WINGIF_FUZZ AND TARGET wingifx_render_fuzzer)
  target_compile_options(wingifx_core PRIVATE -fsanitize=fuzzer-no-link)
  target_link_libraries(wingifx_render_fuzzer PRIVATE wingifx_core)
endif()

# Its replay of the saved inputs (tests/native/regress_replay_test.cpp).
if(TARGET replay_wingifx_render_fuzzer)
  target_link_libraries(replay_wingifx_render_fuzzer PRIVATE wingifx_core)
endif()
