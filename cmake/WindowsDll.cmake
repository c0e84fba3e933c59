# Functions that make a shipped Windows binary of this project, the same way
# for each architecture of the cross build:
#
#   wingif_add_dll(<name> DEF <decorated .def> DESCRIPTION <text>
#                  HEADERS <public headers>... SOURCES <files>...)
#     <name>.dll built from SOURCES (static run-time, imports system DLLs
#     only), exporting what the .def lists at its ordinals; its import
#     libraries lib/lib<name>.dll.a (MinGW) and lib/<name>.lib (MSVC-style
#     linkers); a version resource; an INTERFACE target <name>_client that
#     programs of this tree link (public headers + the MinGW import library);
#     the install rules of the package (bin/<arch>, lib/<arch>, the
#     HEADERS in include/); and the
#     imported target wingif::<name> of the installed config package.
#     The .def names stdcall functions with their argument sizes
#     (Name@8 @2): on x86 they are exported undecorated through --kill-at;
#     on x64, which has no decoration, an undecorated copy is generated.
#     Sets <name>_DLL_DEF, <name>_IMPLIB and <name>_MSVC_LIB in the caller.
#
#   wingif_arch_def(<decorated .def> <out-var>)
#     The .def for this architecture (see below).
#
#   wingif_install_binary(<target>)
#     Installs a shipped .dll or .exe into bin/<arch>, stripped, with its
#     debug information apart in debug/<arch>/<file>.debug (see below).
#
#   wingif_add_version_resource(<target> DESCRIPTION <text>)
#     A VERSIONINFO resource for a DLL or program: the library's version,
#     product and company name, the original file name.
#
# WINGIF_ARCH is the package's name of the architecture (x86 or x64),
# WINGIF_WINEARCH the kind of Wine prefix its programs need.

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(WINGIF_ARCH x64)
  set(WINGIF_WINEARCH win64)
  set(WINGIF_LLVM_MACHINE i386:x86-64)
else()
  set(WINGIF_ARCH x86)
  set(WINGIF_WINEARCH win32)
  set(WINGIF_LLVM_MACHINE i386)
endif()

string(REGEX REPLACE "^(.*/)?([^/]*-mingw32)-.*$" "\\2" WINGIF_TRIPLE "${CMAKE_C_COMPILER}")
find_program(WINGIF_DLLTOOL NAMES ${WINGIF_TRIPLE}-dlltool REQUIRED)
find_program(WINGIF_LLVM_DLLTOOL NAMES llvm-dlltool llvm-dlltool-14)
set(WINGIF_VERSION_RC_TEMPLATE ${CMAKE_CURRENT_LIST_DIR}/windows/version.rc.in)

function(wingif_add_version_resource target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION" "")
  get_target_property(type ${target} TYPE)
  get_target_property(output_name ${target} OUTPUT_NAME)
  if(NOT output_name)
    set(output_name ${target})
  endif()
  if(type STREQUAL "SHARED_LIBRARY")
    set(WINGIF_RC_FILE_TYPE VFT_DLL)
    set(WINGIF_RC_FILE_NAME ${output_name}.dll)
  else()
    set(WINGIF_RC_FILE_TYPE VFT_APP)
    set(WINGIF_RC_FILE_NAME ${output_name}.exe)
  endif()
  set(WINGIF_RC_INTERNAL_NAME ${output_name})
  set(WINGIF_RC_DESCRIPTION "${arg_DESCRIPTION}")
  set(rc ${CMAKE_BINARY_DIR}/resources/${target}_version.rc)
  configure_file(${WINGIF_VERSION_RC_TEMPLATE} ${rc} @ONLY)
  target_sources(${target} PRIVATE ${rc})
endfunction()

# The build's binaries keep their DWARF debug information (RelWithDebInfo);
# the installed ones are stripped, and that information goes to a file of
# its own (objcopy --only-keep-debug) which the binary names in its
# .gnu_debuglink section (with a CRC of the file): gdb finds it beside the
# binary or under its debug-file-directory, and addr2line -e FILE.debug
# turns a crash address into a source line.
function(wingif_install_binary target)
  set(file "$<TARGET_FILE:${target}>")
  set(name "$<TARGET_FILE_NAME:${target}>")
  install(CODE "
    set(_root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
    set(_binary \"\${_root}/bin/${WINGIF_ARCH}/${name}\")
    set(_debug \"\${_root}/debug/${WINGIF_ARCH}/${name}.debug\")
    message(STATUS \"Installing: \${_binary} (debug information: \${_debug})\")
    file(MAKE_DIRECTORY \"\${_root}/bin/${WINGIF_ARCH}\" \"\${_root}/debug/${WINGIF_ARCH}\")
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --only-keep-debug \"${file}\" \"\${_debug}\" COMMAND_ERROR_IS_FATAL ANY)
    execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --strip-all \"--add-gnu-debuglink=\${_debug}\" \"${file}\" \"\${_binary}\"
      COMMAND_ERROR_IS_FATAL ANY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${_binary}\" \"\${_debug}\")")
endfunction()

# The .def that the linker and the import-library tools read for this
# architecture: the decorated one as written on x86, a copy without the
# argument sizes on x64 (made at configure time, in def/).
function(wingif_arch_def decorated out_var)
  if(WINGIF_ARCH STREQUAL "x86")
    set(${out_var} ${decorated} PARENT_SCOPE)
    return()
  endif()
  get_filename_component(file_name ${decorated} NAME)
  file(READ ${decorated} text)
  string(REGEX REPLACE "^(;[^\n]*\n)+" "" text "${text}")
  string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*)@[0-9]+" "\\1" text "${text}")
  string(PREPEND text "; x64: the names and ordinals of ${file_name} for x86, without the\n"
    "; stdcall argument sizes (x64 has no decoration).\n")
  set(def ${CMAKE_BINARY_DIR}/def/${file_name})
  file(CONFIGURE OUTPUT ${def} CONTENT "${text}" @ONLY)
  set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${decorated})
  set(${out_var} ${def} PARENT_SCOPE)
endfunction()

function(wingif_add_dll name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DEF;DESCRIPTION" "HEADERS;SOURCES")
  wingif_arch_def(${arg_DEF} def)
  if(WINGIF_ARCH STREQUAL "x86")
    set(kill_at -k)
  else()
    set(kill_at "")
  endif()

  add_library(${name} SHARED ${arg_SOURCES} ${def})
  # ld's own import library goes aside; clients use the dlltool ones below.
  set_target_properties(${name} PROPERTIES PREFIX "" OUTPUT_NAME ${name}
    ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/ld-implib)
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR}/include PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_compile_definitions(${name} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
  target_compile_options(${name} PRIVATE ${WINGIF_WARNINGS})
  # No exceptions in the DLLs: the unwinder would link winpthreads, which
  # keeps a thread slot per load (see src/frame/allocation_win32.cpp).
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions>)
  # -static keeps libgcc/libstdc++/winpthread out of the import table;
  # --kill-at turns the decorated x86 names into undecorated exports.
  target_link_options(${name} PRIVATE -static)
  if(WINGIF_ARCH STREQUAL "x86")
    target_link_options(${name} PRIVATE -Wl,--kill-at -Wl,--enable-stdcall-fixup)
  endif()
  target_link_libraries(${name} PRIVATE user32 gdi32 kernel32)
  wingif_add_version_resource(${name} DESCRIPTION "${arg_DESCRIPTION}")

  # Import libraries from the .def: ld's own implib names x86 imports
  # undecorated, which stdcall clients cannot link.
  set(implib ${CMAKE_BINARY_DIR}/lib/lib${name}.dll.a)
  set(msvc_lib ${CMAKE_BINARY_DIR}/lib/${name}.lib)
  add_custom_command(OUTPUT ${implib}
    COMMAND ${WINGIF_DLLTOOL} ${kill_at} -d ${def} -D ${name}.dll -l ${implib}
    DEPENDS ${def} VERBATIM)
  set(outputs ${implib})
  if(WINGIF_LLVM_DLLTOOL)
    add_custom_command(OUTPUT ${msvc_lib}
      COMMAND ${WINGIF_LLVM_DLLTOOL} -m ${WINGIF_LLVM_MACHINE} ${kill_at} -d ${def} -D ${name}.dll -l ${msvc_lib}
      DEPENDS ${def} VERBATIM)
    list(APPEND outputs ${msvc_lib})
  else()
    message(WARNING "llvm-dlltool missing: no ${name}.lib for MSVC-style linkers")
  endif()
  add_custom_target(${name}_implibs ALL DEPENDS ${outputs} ${name})

  add_library(${name}_client INTERFACE)
  target_include_directories(${name}_client INTERFACE ${CMAKE_SOURCE_DIR}/include)
  target_link_libraries(${name}_client INTERFACE ${implib})
  add_dependencies(${name}_client ${name}_implibs)

  wingif_install_binary(${name})
  install(FILES ${outputs} ${def} DESTINATION lib/${WINGIF_ARCH})
  install(FILES ${arg_HEADERS} DESTINATION include)

  set_property(GLOBAL APPEND PROPERTY WINGIF_PACKAGE_DLLS ${name})

  set(${name}_DLL_DEF ${def} PARENT_SCOPE)
  set(${name}_IMPLIB ${implib} PARENT_SCOPE)
  set(${name}_MSVC_LIB ${msvc_lib} PARENT_SCOPE)
endfunction()
