# The animation benchmark: wingifx beside gdk-pixbuf, ImageMagick and Pillow
# showing every frame, and opening a 100 MB animation beside giflib's walk.
# Meant for a Release tree without sanitizers, like the codec benches.
if(WINGIF_SANITIZE)
  set(WINGIF_ANIM_BENCH_ALL EXCLUDE_FROM_ALL)
else()
  set(WINGIF_ANIM_BENCH_ALL "")
endif()
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(WINGIF_GDK_PIXBUF QUIET IMPORTED_TARGET gdk-pixbuf-2.0)
endif()

if(WINGIF_GDK_PIXBUF_FOUND AND WINGIF_GIFLIB AND WINGIF_GIFLIB_INCLUDE)
  add_executable(anim_bench ${WINGIF_ANIM_BENCH_ALL}
    ${CMAKE_SOURCE_DIR}/bench/anim_bench.cpp ${CMAKE_SOURCE_DIR}/bench/anim_fixtures.cpp ${CMAKE_SOURCE_DIR}/bench/anim_peers.cpp)
  target_include_directories(anim_bench PRIVATE ${WINGIF_GIFLIB_INCLUDE} ${CMAKE_SOURCE_DIR}/tests/support)
  target_link_libraries(anim_bench PRIVATE PkgConfig::WINGIF_GDK_PIXBUF ${WINGIF_GIFLIB})
  target_compile_definitions(anim_bench PRIVATE WINGIF_SHARED_DIR="${WINGIF_SHARED_DIR}"
    WINGIF_BENCH_DIR="${CMAKE_SOURCE_DIR}/bench")
  if(TARGET wingifx_core)
    target_compile_definitions(anim_bench PRIVATE WINGIF_BENCH_WINGIFX=1)
    target_link_libraries(anim_bench PRIVATE wingifx_core)
  endif()
  set_target_properties(anim_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
else()
  message(STATUS "anim_bench not built: needs libgdk-pixbuf-2.0-dev and libgif-dev")
endif()

# Every animated file of the corpus decoded to indices from memory, wingifx
# against giflib, and wingifx rendering them against its own decode.
if(TARGET wingifx_core AND WINGIF_GIFLIB AND WINGIF_GIFLIB_INCLUDE)
  add_executable(anim_indices_bench ${WINGIF_ANIM_BENCH_ALL} ${CMAKE_SOURCE_DIR}/bench/anim_indices_bench.cpp)
  target_include_directories(anim_indices_bench PRIVATE ${WINGIF_GIFLIB_INCLUDE})
  target_link_libraries(anim_indices_bench PRIVATE wingifx_core wingif_test_support ${WINGIF_GIFLIB})
  set_target_properties(anim_indices_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()

# wingifx alone: reading as the bytes arrive beside opening whole
# (incremental), frames at thumbnail size beside full renders averaged
# afterwards (scaled), steps back beside steps forward (step).
if(TARGET wingifx_core)
  foreach(bench anim_incremental_bench anim_scaled_bench anim_step_bench)
    add_executable(${bench} ${WINGIF_ANIM_BENCH_ALL} ${CMAKE_SOURCE_DIR}/bench/${bench}.cpp)
    target_compile_definitions(${bench} PRIVATE WINGIF_SHARED_DIR="${WINGIF_SHARED_DIR}")
    target_link_libraries(${bench} PRIVATE wingifx_core)
    set_target_properties(${bench} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
  endforeach()
endif()
