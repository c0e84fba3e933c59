# wingif-cli.exe: the command-line tool over the DLL (a C client of the header).
add_executable(wingif-cli ${CMAKE_SOURCE_DIR}/tools/wingif-cli/wingif_cli.c)
target_link_libraries(wingif-cli PRIVATE wingif_client shell32)
target_compile_definitions(wingif-cli PRIVATE UNICODE _UNICODE)
target_link_options(wingif-cli PRIVATE -static)
add_dependencies(wingif-cli wingif)
wingif_add_version_resource(wingif-cli DESCRIPTION "wingif command-line tool")
