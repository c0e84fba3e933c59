# wingifx, the companion library for animated and transparent GIFs: its
# portable core (src/wingifx/*.cpp, the LZW decoder and block parser of the
# core) natively as the static library wingifx_core, and in each cross tree
# (x86, x64) wingifx.dll with its import libraries, its install rules and
# the package's wingif::wingifx (wingif_add_dll). Files ending in
# _win32.cpp are Windows-only, those ending in _native.cpp native-only.

file(GLOB WINGIFX_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/wingifx/*.cpp)

if(NOT WIN32)
  list(FILTER WINGIFX_SOURCES EXCLUDE REGEX "_win32\\.cpp$")
  add_library(wingifx_core STATIC ${WINGIFX_SOURCES})
  target_include_directories(wingifx_core PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(wingifx_core PRIVATE ${WINGIF_WARNINGS})
  target_link_libraries(wingifx_core PUBLIC wingif_core)
  return()
endif()

list(FILTER WINGIFX_SOURCES EXCLUDE REGEX "_native\\.cpp$")

# The core as a static library: the DLL takes only the objects it uses
# (the memory decoder, the block parser, file reads, the LZW encoder and
# the quantiser for writing), never the legacy exports or their DllMain.
set(WINGIFX_CORE_PARTS ${WINGIF_CORE_SOURCES} ${WINGIF_QUANTIZE_SOURCES})
list(FILTER WINGIFX_CORE_PARTS EXCLUDE REGEX "dllmain_win32\\.cpp$")
add_library(wingifx_core_parts STATIC ${WINGIFX_CORE_PARTS})
target_include_directories(wingifx_core_parts PUBLIC ${CMAKE_SOURCE_DIR}/include ${CMAKE_SOURCE_DIR}/src)
target_compile_definitions(wingifx_core_parts PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
target_compile_options(wingifx_core_parts PRIVATE ${WINGIF_WARNINGS} $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)

wingif_add_dll(wingifx DEF ${CMAKE_SOURCE_DIR}/include/wingifx.def DESCRIPTION "wingifx animated GIF library"
  HEADERS ${CMAKE_SOURCE_DIR}/include/wingifx.h
  SOURCES ${WINGIFX_SOURCES})
target_link_libraries(wingifx PRIVATE wingifx_core_parts)
