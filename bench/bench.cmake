# Benchmarks of the codec beside giflib, stb_image and cgif, and the peak
# memory check of a large decode. Meant for a Release tree without
# sanitizers (-DWINGIF_SANITIZE=OFF -DCMAKE_BUILD_TYPE=Release); in a
# sanitized tree they are only built on request.
find_package(benchmark QUIET)
find_library(WINGIF_CGIF cgif)
find_path(WINGIF_STB_INCLUDE stb/stb_image.h)

if(WINGIF_SANITIZE)
  set(WINGIF_BENCH_ALL EXCLUDE_FROM_ALL)
else()
  set(WINGIF_BENCH_ALL "")
endif()

if(benchmark_FOUND AND WINGIF_GIFLIB AND WINGIF_GIFLIB_INCLUDE AND WINGIF_CGIF AND WINGIF_STB_INCLUDE)
  add_executable(codec_bench ${WINGIF_BENCH_ALL} ${CMAKE_SOURCE_DIR}/bench/codec_bench.cpp ${CMAKE_SOURCE_DIR}/bench/peers.cpp)
  target_include_directories(codec_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench ${WINGIF_GIFLIB_INCLUDE} ${WINGIF_STB_INCLUDE})
  target_link_libraries(codec_bench PRIVATE wingif_test_support benchmark::benchmark ${WINGIF_GIFLIB} ${WINGIF_CGIF})
  set_target_properties(codec_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
else()
  message(STATUS "codec_bench not built: needs libbenchmark-dev, libgif-dev, libcgif-dev and libstb-dev")
endif()

add_executable(decode_memory_check ${WINGIF_BENCH_ALL} ${CMAKE_SOURCE_DIR}/bench/decode_memory_check.cpp)
target_link_libraries(decode_memory_check PRIVATE wingif_test_support)
set_target_properties(decode_memory_check PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# The decoder's ticks and nanoseconds per code, from memory (the noise
# frame is written by giflib).
if(WINGIF_GIFLIB AND WINGIF_GIFLIB_INCLUDE AND WINGIF_CGIF AND WINGIF_STB_INCLUDE)
  add_executable(lzw_loop_bench ${WINGIF_BENCH_ALL} ${CMAKE_SOURCE_DIR}/bench/lzw_loop_bench.cpp ${CMAKE_SOURCE_DIR}/bench/peers.cpp)
  target_include_directories(lzw_loop_bench PRIVATE ${CMAKE_SOURCE_DIR}/bench ${CMAKE_SOURCE_DIR}/src ${WINGIF_GIFLIB_INCLUDE} ${WINGIF_STB_INCLUDE})
  target_link_libraries(lzw_loop_bench PRIVATE wingif_test_support ${WINGIF_GIFLIB} ${WINGIF_CGIF})
  set_target_properties(lzw_loop_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
