# wingif-view.exe: a small Win32 viewer over the DLL.
add_executable(wingif-view WIN32 ${CMAKE_SOURCE_DIR}/tools/wingif-view/wingif_view.c)
target_link_libraries(wingif-view PRIVATE wingif_client shell32 comdlg32 gdi32 user32)
target_compile_definitions(wingif-view PRIVATE UNICODE _UNICODE)
target_link_options(wingif-view PRIVATE -static -municode)
add_dependencies(wingif-view wingif)
