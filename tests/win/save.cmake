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
