# wingif-session-keeper.exe: holds the Wine desktop for the sessions of
# scripts/wingif-cli.sh (not installed).
add_executable(wingif-session-keeper ${CMAKE_SOURCE_DIR}/tools/session-keeper/session_keeper.c)
target_link_libraries(wingif-session-keeper PRIVATE user32)
target_compile_definitions(wingif-session-keeper PRIVATE UNICODE _UNICODE)
target_link_options(wingif-session-keeper PRIVATE -static)
wingif_add_version_resource(wingif-session-keeper DESCRIPTION "wingif session keeper for wingif-cli under Wine")
