# The load tests. The helpers' test compiles the internal DIB helpers in,
# beside the DLL it calls for GIF records.
if(TARGET win_load_helpers_test)
  target_sources(win_load_helpers_test PRIVATE ${CMAKE_SOURCE_DIR}/src/bridge/dib_helpers.cpp)
  target_include_directories(win_load_helpers_test PRIVATE ${CMAKE_SOURCE_DIR}/src)
endif()

# The palette test again on a display of its own with an 8-bit palette
# screen, in a prefix of its own so that its wine server and display do
# not meet those of the other tests. There it must not skip.
if(TARGET win_load_palette_test)
  add_test(NAME win_load_palette_8bit_screen
    COMMAND bash -c "source scripts/wine-env.sh && WINEARCH=${WINGIF_WINEARCH} wingif_prepare_one_prefix \"$WINEPREFIX\" && WINGIF_SCREEN=1024x768x8 wingif_with_display wine \"$0\""
            $<TARGET_FILE:win_load_palette_test>
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(win_load_palette_8bit_screen PROPERTIES TIMEOUT 1800
    ENVIRONMENT "WINGIF_ROOT=${CMAKE_SOURCE_DIR};WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-8bit;WINGIF_EXPECT_PALETTE_SCREEN=1")
endif()

# Load timings beside stb_image (run by hand under Wine; not a test).
find_path(WINGIF_LOAD_STB_INCLUDE stb/stb_image.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
if(WINGIF_LOAD_STB_INCLUDE)
  add_executable(win_load_bench ${CMAKE_SOURCE_DIR}/tests/win/load_bench.cpp)
  # Only the one header: the host's /usr/include must not enter a MinGW build.
  target_compile_definitions(win_load_bench PRIVATE WINGIF_STB_IMAGE="${WINGIF_LOAD_STB_INCLUDE}/stb/stb_image.h")
  target_compile_options(win_load_bench PRIVATE -O2)
  target_link_libraries(win_load_bench PRIVATE wingif_client wingif_test_support)
  target_link_options(win_load_bench PRIVATE -static)
  add_dependencies(win_load_bench wingif)
  target_link_libraries(win_load_bench PRIVATE wingifx_client ole32)
endif()
