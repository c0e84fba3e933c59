# win_decode_bench.exe: decode speed through the DLL (32-bit, under Wine).
# Not a test; bench/run_wine_bench.sh runs it beside the native bench.
add_executable(win_decode_bench ${CMAKE_SOURCE_DIR}/bench/win_decode_bench.cpp)
target_link_libraries(win_decode_bench PRIVATE wingif_client)
target_compile_options(win_decode_bench PRIVATE -O2)
target_link_options(win_decode_bench PRIVATE -static -municode)
add_dependencies(win_decode_bench wingif)
