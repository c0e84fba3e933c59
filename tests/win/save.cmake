# A program that holds the clipboard open from another process, for the
# clipboard tests (started by them with CreateProcess).
add_executable(clipboard_holder ${CMAKE_SOURCE_DIR}/tests/win/clipboard_holder.cpp)
target_link_options(clipboard_holder PRIVATE -static)
target_link_libraries(clipboard_holder PRIVATE user32)
foreach(test_name win_clipboard_transfer_test)
  if(TARGET ${test_name})
    add_dependencies(${test_name} clipboard_holder)
  endif()
endforeach()

# The colours of 16- and 256-colour bitmaps again on an 8-bit palette
# screen, in a prefix and display of their own. There they must not skip.
if(TARGET win_save_gif_test)
  add_test(NAME win_save_colours_8bit_screen
    COMMAND bash -c "source scripts/wine-env.sh && WINEARCH=${WINGIF_WINEARCH} wingif_prepare_one_prefix \"$WINEPREFIX\" && WINGIF_SCREEN=1024x768x8 wingif_with_display wine \"$0\" --gtest_filter=SaveBitmapColours.*"
            $<TARGET_FILE:win_save_gif_test>
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR})
  set_tests_properties(win_save_colours_8bit_screen PROPERTIES TIMEOUT 1800
    ENVIRONMENT "WINGIF_ROOT=${CMAKE_SOURCE_DIR};WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix-8bit-save;WINGIF_EXPECT_PALETTE_SCREEN=1;WINGIF_SHARED_DIR=${WINGIF_SHARED_DIR}")
endif()
