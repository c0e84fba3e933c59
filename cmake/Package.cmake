# Installation and the ZIP package of the cross tree:
#   bin/wingif.dll (stripped in the package), include/wingif.h,
#   lib/libwingif.dll.a, lib/wingif.lib, lib/wingif.def,
#   lib/cmake/wingif/ (config package, target wingif::wingif), docs/, tools, LICENSE.
include(CMakePackageConfigHelpers)

install(TARGETS wingif RUNTIME DESTINATION bin LIBRARY DESTINATION bin ARCHIVE EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/include/wingif.h DESTINATION include)
install(FILES ${WINGIF_IMPLIB_OUTPUTS} ${WINGIF_DEF} DESTINATION lib)
configure_file(${CMAKE_SOURCE_DIR}/cmake/package/wingifConfig.cmake.in
  ${CMAKE_BINARY_DIR}/package/wingifConfig.cmake @ONLY)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/wingifConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/wingifConfig.cmake ${CMAKE_BINARY_DIR}/package/wingifConfigVersion.cmake
  DESTINATION lib/cmake/wingif)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_SOURCE_DIR}/README.md DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION docs OPTIONAL)
foreach(tool wingif-cli wingif-view)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION bin)
  endif()
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME wingif)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME wingif-${PROJECT_VERSION}-win32)
set(CPACK_STRIP_FILES TRUE)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)

# A consumer project finds the installed package and runs under Wine.
add_test(NAME win_package_consumer
  COMMAND ${CMAKE_COMMAND}
    -DBUILD_DIR=${CMAKE_BINARY_DIR}
    -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
    -DTOOLCHAIN=${CMAKE_TOOLCHAIN_FILE}
    -DWINEPREFIX=${WINGIF_WINEPREFIX}
    -P ${CMAKE_SOURCE_DIR}/tests/package/consumer_test.cmake)
set_tests_properties(win_package_consumer PROPERTIES TIMEOUT 600)
