# Programs that use wingif.dll as applications do, run under Wine:
# - a C client built with the header and libwingif.dll.a;
# - a C client built by clang in MSVC mode and linked by lld-link with
#   wingif.lib (no MSVC run-time: its own entry point, kernel32 only, from an
#   import library that llvm-dlltool makes from clients/kernel32.def);
# - a test program that loads the DLL with LoadLibrary instead of linking it.
set(_clients ${CMAKE_SOURCE_DIR}/tests/win/clients)

add_executable(win_client_c ${_clients}/c_client.c ${_clients}/client_checks.c)
set_source_files_properties(${_clients}/c_client.c ${_clients}/client_checks.c PROPERTIES LANGUAGE C)
target_compile_options(win_client_c PRIVATE -Wall -Wextra -Werror -pedantic)
target_link_libraries(win_client_c PRIVATE wingif_client)
target_link_options(win_client_c PRIVATE -static)
add_dependencies(win_client_c wingif)
add_test(NAME win_client_c COMMAND win_client_c)

find_program(WINGIF_CLANG NAMES clang clang-14)
find_program(WINGIF_LLD_LINK NAMES lld-link lld-link-14)
if(WINGIF_CLANG AND WINGIF_LLD_LINK AND WINGIF_LLVM_DLLTOOL)
  set(_msvc_dir ${CMAKE_BINARY_DIR}/msvc-client)
  set(_msvc_exe ${CMAKE_BINARY_DIR}/bin/win_client_msvc.exe)
  # The MinGW headers serve as the Windows SDK; -fgnuc-version lets them
  # take their GCC paths, which clang understands.
  if(WINGIF_ARCH STREQUAL "x64")
    set(_msvc_target --target=x86_64-pc-windows-msvc -D_AMD64_)
  else()
    set(_msvc_target --target=i686-pc-windows-msvc -D_X86_)
  endif()
  set(_msvc_flags ${_msvc_target} -fgnuc-version=4.2.1 -DWIN32_LEAN_AND_MEAN
    -O1 -Wall -Werror -fno-builtin -isystem /usr/${WINGIF_TRIPLE}/include
    -I${CMAKE_SOURCE_DIR}/include -I${_clients})
  set(_msvc_objects)
  foreach(_source msvc_client client_checks)
    add_custom_command(OUTPUT ${_msvc_dir}/${_source}.obj
      COMMAND ${CMAKE_COMMAND} -E make_directory ${_msvc_dir}
      COMMAND ${WINGIF_CLANG} ${_msvc_flags} -c ${_clients}/${_source}.c -o ${_msvc_dir}/${_source}.obj
      DEPENDS ${_clients}/${_source}.c ${_clients}/client_checks.h ${CMAKE_SOURCE_DIR}/include/wingif.h
      VERBATIM)
    list(APPEND _msvc_objects ${_msvc_dir}/${_source}.obj)
  endforeach()
  wingif_arch_def(${_clients}/kernel32.def _kernel32_def)
  add_custom_command(OUTPUT ${_msvc_dir}/kernel32.lib
    COMMAND ${CMAKE_COMMAND} -E make_directory ${_msvc_dir}
    COMMAND ${WINGIF_LLVM_DLLTOOL} -m ${WINGIF_LLVM_MACHINE} -k -d ${_kernel32_def} -D kernel32.dll -l ${_msvc_dir}/kernel32.lib
    DEPENDS ${_kernel32_def} VERBATIM)
  add_custom_command(OUTPUT ${_msvc_exe}
    COMMAND ${WINGIF_LLD_LINK} /nologo /entry:ClientMain /subsystem:console /nodefaultlib
      ${_msvc_objects} ${WINGIF_MSVC_LIB} ${_msvc_dir}/kernel32.lib /out:${_msvc_exe}
    DEPENDS ${_msvc_objects} ${WINGIF_MSVC_LIB} ${_msvc_dir}/kernel32.lib VERBATIM)
  add_custom_target(win_client_msvc ALL DEPENDS ${_msvc_exe})
  add_dependencies(win_client_msvc wingif wingif_implibs)
  add_test(NAME win_client_msvc COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${_msvc_exe})
  set_tests_properties(win_client_msvc PROPERTIES WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
else()
  message(WARNING "clang, lld-link or llvm-dlltool missing: the MSVC-mode client is not built")
endif()

# Loads wingif.dll with LoadLibrary, so it does not link the import library.
add_executable(win_threads_load_test ${_clients}/threads_load_test.cpp)
target_link_libraries(win_threads_load_test PRIVATE wingif_test_main)
target_link_options(win_threads_load_test PRIVATE -static)
add_dependencies(win_threads_load_test wingif)
add_test(NAME win_threads_load_test COMMAND win_threads_load_test)
set_tests_properties(win_threads_load_test PROPERTIES TIMEOUT 3600)

