# Installs the package into a staging folder, builds a consumer against it
# with find_package(wingif), and runs the consumer under Wine.
set(stage ${BUILD_DIR}/package-test/stage)
set(consumer ${BUILD_DIR}/package-test/consumer)
file(REMOVE_RECURSE ${BUILD_DIR}/package-test)

execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${stage} --strip
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
foreach(f bin/wingif.dll include/wingif.h lib/libwingif.dll.a lib/wingif.lib lib/wingif.def
          bin/wingifx.dll include/wingifx.h lib/libwingifx.dll.a lib/wingifx.lib lib/wingifx.def
          lib/cmake/wingif/wingifConfig.cmake LICENSE)
  if(NOT EXISTS ${stage}/${f})
    message(FATAL_ERROR "the package lacks ${f}")
  endif()
endforeach()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer -B ${consumer} -G Ninja
    -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN} -DCMAKE_PREFIX_PATH=${stage} -DWINGIF_WINEPREFIX=${WINEPREFIX}
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer configure failed: ${rc}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${consumer} RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer build failed: ${rc}")
endif()
# The DLL sits beside the program, as an application would ship it.
file(COPY ${stage}/bin/wingif.dll ${stage}/bin/wingifx.dll DESTINATION ${consumer})
execute_process(COMMAND env WINEDEBUG=-all WINEPREFIX=${WINEPREFIX} wine ${consumer}/consumer.exe
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message(STATUS "consumer: ${out}${err}")
if(rc)
  message(FATAL_ERROR "consumer failed: ${rc}")
endif()
