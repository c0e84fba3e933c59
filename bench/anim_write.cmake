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
