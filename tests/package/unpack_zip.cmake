# Included by the package tests: run() and the ZIP as a user gets it, the
# x86 tree's cpack output (PACKAGE_TREE) unpacked into ${work}/sdk, an
# empty folder. The caller sets work.
set(sdk ${work}/sdk)
file(REMOVE_RECURSE ${work})
file(MAKE_DIRECTORY ${work}/cpack ${sdk})

# Runs a command, failing the test with its output when it fails; its
# output is left in run_output.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(rc)
    list(JOIN ARGN " " command)
    message(FATAL_ERROR "failed (${rc}): ${command}\n${out}${err}")
  endif()
  set(run_output "${out}${err}" PARENT_SCOPE)
endfunction()

run(${CMAKE_CPACK_COMMAND} --config ${PACKAGE_TREE}/CPackConfig.cmake -B ${work}/cpack)
file(GLOB zip ${work}/cpack/wingif-*.zip)
list(LENGTH zip zips)
if(NOT zips EQUAL 1)
  message(FATAL_ERROR "expected one ZIP, found: ${zip}")
endif()
run(${CMAKE_COMMAND} -E chdir ${sdk} ${CMAKE_COMMAND} -E tar xf ${zip})
message(STATUS "unpacked ${zip}")
