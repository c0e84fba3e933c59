# PSNR of the colour quantiser against ImageMagick and Pillow on the
# true-colour photographs of the corpus: quantize_psnr prints the table.
add_executable(quantize_psnr ${CMAKE_SOURCE_DIR}/bench/quantize_psnr.cpp)
target_link_libraries(quantize_psnr PRIVATE wingif_core)
target_compile_definitions(quantize_psnr PRIVATE WINGIF_SHARED_DIR="${WINGIF_SHARED_DIR}")
