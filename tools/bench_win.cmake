# win_codec_bench.exe: decode and encode speed through the DLL under Wine
# (each architecture's tree builds its own). Not a test;
# bench/run_wine_bench.sh runs the x86 and x64 ones beside the native bench.
add_executable(win_codec_bench ${CMAKE_SOURCE_DIR}/bench/win_codec_bench.cpp)
target_link_libraries(win_codec_bench PRIVATE wingif_client)
target_compile_options(win_codec_bench PRIVATE -O2)
target_link_options(win_codec_bench PRIVATE -static -municode)
add_dependencies(win_codec_bench wingif)
