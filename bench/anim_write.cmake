# The animation writer's size table on the corpus beside gifsicle and
# ImageMagick (anim_write_sizes), and its true-colour run beside
# ImageMagick, ffmpeg and libimagequant (anim_write_truecolour).
if(WINGIF_GIFLIB AND WINGIF_GIFLIB_INCLUDE)
  add_executable(anim_write_sizes ${CMAKE_SOURCE_DIR}/bench/anim_write_sizes.cpp)
  target_compile_definitions(anim_write_sizes PRIVATE WINGIF_HAVE_GIFLIB=1)
  target_include_directories(anim_write_sizes PRIVATE ${WINGIF_GIFLIB_INCLUDE})
  target_link_libraries(anim_write_sizes PRIVATE wingifx_core wingif_test_support ${WINGIF_GIFLIB})
  set_target_properties(anim_write_sizes PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()

find_library(WINGIF_IMAGEQUANT imagequant)
if(WINGIF_GIFLIB AND WINGIF_GIFLIB_INCLUDE AND WINGIF_IMAGEQUANT)
  add_executable(anim_write_truecolour ${CMAKE_SOURCE_DIR}/bench/anim_write_truecolour.cpp)
  target_compile_definitions(anim_write_truecolour PRIVATE WINGIF_HAVE_GIFLIB=1)
  target_include_directories(anim_write_truecolour PRIVATE ${WINGIF_GIFLIB_INCLUDE})
  target_link_libraries(anim_write_truecolour PRIVATE wingifx_core wingif_test_support ${WINGIF_GIFLIB} ${WINGIF_IMAGEQUANT} m)
  set_target_properties(anim_write_truecolour PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
else()
  message(STATUS "anim_write_truecolour not built: needs libgif-dev and libimagequant-dev")
endif()

# The four benchmark sequences (make_sequences.py) beside gifski, gifsicle,
# ffmpeg and ImageMagick (anim_write_sequences).
if(WINGIF_GIFLIB AND WINGIF_GIFLIB_INCLUDE)
  add_executable(anim_write_sequences ${CMAKE_SOURCE_DIR}/bench/anim_write_sequences.cpp)
  target_compile_definitions(anim_write_sequences PRIVATE WINGIF_HAVE_GIFLIB=1)
  target_include_directories(anim_write_sequences PRIVATE ${WINGIF_GIFLIB_INCLUDE})
  target_link_libraries(anim_write_sequences PRIVATE wingifx_core wingif_test_support ${WINGIF_GIFLIB} m)
  set_target_properties(anim_write_sequences PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
