# wingifx, the companion library for animated and transparent GIFs: its
# portable core (src/wingifx/*.cpp, the LZW decoder and block parser of the
# core) natively as the static library wingifx_core, and in the cross tree
# wingifx.dll with its import libraries. Files ending in _win32.cpp are
# Windows-only.

file(GLOB WINGIFX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/wingifx/*.cpp)

if(NOT WIN32)
  list(FILTER WINGIFX_SOURCES EXCLUDE REGEX "_win32\\.cpp$")
  add_library(wingifx_core STATIC ${WINGIFX_SOURCES})
  target_include_directories(wingifx_core PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(wingifx_core PRIVATE ${WINGIF_WARNINGS})
  target_link_libraries(wingifx_core PUBLIC wingif_core)
  return()
endif()

# The core as a static library: the DLL takes only the objects it uses
# (the memory decoder, the block parser, file reads), never the legacy
# exports or their DllMain.
set(WINGIFX_CORE_PARTS ${WINGIF_CORE_SOURCES})
list(FILTER WINGIFX_CORE_PARTS EXCLUDE REGEX "dllmain_win32\\.cpp$")
add_library(wingifx_core_parts STATIC ${WINGIFX_CORE_PARTS})
target_include_directories(wingifx_core_parts PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(wingifx_core_parts PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_compile_options(wingifx_core_parts PRIVATE ${WINGIF_WARNINGS} $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)

set(WINGIFX_DEF ${CMAKE_SOURCE_DIR}/include/wingifx.def)
add_library(wingifx SHARED ${WINGIFX_SOURCES} ${WINGIFX_DEF})
set_target_properties(wingifx PROPERTIES PREFIX "" OUTPUT_NAME wingifx ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ld-implib)
target_include_directories(wingifx PUBLIC ${CMAKE_SOURCE_DIR}/include PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(wingifx PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_compile_options(wingifx PRIVATE ${WINGIF_WARNINGS} $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
target_link_options(wingifx PRIVATE -static -Wl,--kill-at -Wl,--enable-stdcall-fixup)
target_link_libraries(wingifx PRIVATE wingifx_core_parts gdi32 kernel32)

set(WINGIFX_IMPLIB ${CMAKE_BINARY_DIR}/lib/libwingifx.dll.a)
set(WINGIFX_MSVC_LIB ${CMAKE_BINARY_DIR}/lib/wingifx.lib)
add_custom_command(OUTPUT ${WINGIFX_IMPLIB}
  COMMAND ${WINGIF_DLLTOOL} -k -d ${WINGIFX_DEF} -D wingifx.dll -l ${WINGIFX_IMPLIB}
  DEPENDS ${WINGIFX_DEF} VERBATIM)
set(WINGIFX_IMPLIB_OUTPUTS ${WINGIFX_IMPLIB})
if(WINGIF_LLVM_DLLTOOL)
  add_custom_command(OUTPUT ${WINGIFX_MSVC_LIB}
    COMMAND ${WINGIF_LLVM_DLLTOOL} -m i386 -k -d ${WINGIFX_DEF} -D wingifx.dll -l ${WINGIFX_MSVC_LIB}
    DEPENDS ${WINGIFX_DEF} VERBATIM)
  list(APPEND WINGIFX_IMPLIB_OUTPUTS ${WINGIFX_MSVC_LIB})
endif()
add_custom_target(wingifx_implibs ALL DEPENDS ${WINGIFX_IMPLIB_OUTPUTS} wingifx)

add_library(wingifx_client INTERFACE)
target_include_directories(wingifx_client INTERFACE ${CMAKE_SOURCE_DIR}/include)
target_link_libraries(wingifx_client INTERFACE ${WINGIFX_IMPLIB})
add_dependencies(wingifx_client wingifx_implibs)

# In the package beside wingif.dll: bin/wingifx.dll, include/wingifx.h,
# lib/libwingifx.dll.a, lib/wingifx.lib, lib/wingifx.def; the config file
# names the imported target wingif::wingifx.
install(TARGETS wingifx RUNTIME DESTINATION bin LIBRARY DESTINATION bin ARCHIVE EXCLUDE_FROM_ALL)
install(FILES ${CMAKE_SOURCE_DIR}/include/wingifx.h DESTINATION include)
install(FILES ${WINGIFX_IMPLIB_OUTPUTS} ${WINGIFX_DEF} DESTINATION lib)
