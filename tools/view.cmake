# wingif-view.exe: a Win32 viewer over wingifx.dll, with a manifest
# (common controls 6, per-monitor DPI awareness).
file(GLOB WINGIF_VIEW_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/wingif-view/*.c)
add_executable(wingif-view WIN32 ${WINGIF_VIEW_SOURCES}
  ${CMAKE_SOURCE_DIR}/tools/common/file_cause.c ${CMAKE_SOURCE_DIR}/tools/common/document_cause.c
  ${CMAKE_SOURCE_DIR}/tools/wingif-view/wingif_view.rc)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/tools/wingif-view/wingif_view.rc APPEND PROPERTY
  OBJECT_DEPENDS ${CMAKE_SOURCE_DIR}/tools/wingif-view/wingif-view.manifest)
target_include_directories(wingif-view PRIVATE ${CMAKE_SOURCE_DIR}/tools/common)
target_link_libraries(wingif-view PRIVATE wingifx_client shell32 comdlg32 gdi32 user32)
target_compile_definitions(wingif-view PRIVATE UNICODE _UNICODE)
target_compile_options(wingif-view PRIVATE -Wall -Wextra)
target_link_options(wingif-view PRIVATE -static -municode)
add_dependencies(wingif-view wingifx)
wingif_add_version_resource(wingif-view DESCRIPTION "wingif viewer")
