# wingif-view.exe: a small Win32 viewer over the DLL, with a manifest
# (common controls 6, per-monitor DPI awareness).
add_executable(wingif-view WIN32 ${CMAKE_SOURCE_DIR}/tools/wingif-view/wingif_view.c
  ${CMAKE_SOURCE_DIR}/tools/wingif-view/wingif_view.rc)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/tools/wingif-view/wingif_view.rc APPEND PROPERTY
  OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/tools/wingif-view/wingif-view.manifest)
target_link_libraries(wingif-view PRIVATE wingif_client shell32 comdlg32 gdi32 user32)
target_compile_definitions(wingif-view PRIVATE UNICODE _UNICODE)
target_link_options(wingif-view PRIVATE -static -municode)
add_dependencies(wingif-view wingif)
wingif_add_version_resource(wingif-view DESCRIPTION "wingif viewer")
