# wingif-cli.exe: the command-line tool over wingif.dll (the images of the
# legacy functions, the clipboard) and wingifx.dll (descriptions, composited
# frames, animations); a C client of both headers.
file(GLOB WINGIF_CLI_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/wingif-cli/*.c)
list(APPEND WINGIF_CLI_SOURCES ${CMAKE_SOURCE_DIR}/tools/common/file_cause.c ${CMAKE_SOURCE_DIR}/tools/common/document_cause.c)
add_executable(wingif-cli ${WINGIF_CLI_SOURCES})
target_link_libraries(wingif-cli PRIVATE wingif_client wingifx_client shell32 gdi32 windowscodecs ole32 uuid)
target_include_directories(wingif-cli PRIVATE ${CMAKE_SOURCE_DIR}/tools/common)
# C99 printf (%zu, %llu, the length vsnprintf returns) whatever msvcrt does.
target_compile_definitions(wingif-cli PRIVATE UNICODE _UNICODE __USE_MINGW_ANSI_STDIO=1)
target_compile_options(wingif-cli PRIVATE -Wall -Wextra -Wno-multichar)  # LCS_sRGB is 'sRGB'
target_link_options(wingif-cli PRIVATE -static)
add_dependencies(wingif-cli wingif wingifx)
wingif_add_version_resource(wingif-cli DESCRIPTION "wingif command-line tool")
