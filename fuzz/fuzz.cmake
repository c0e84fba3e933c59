# libFuzzer targets: every fuzz/*_fuzzer.cpp becomes one program when the
# native tree is configured with -DWINGIF_FUZZ=ON (clang; scripts/fuzz.sh
# uses its own tree, build/fuzz). The core is compiled with coverage
# instrumentation on top of the tree's ASan + UBSan; the stand-in is not,
# so that coverage follows the library's own code.

option(WINGIF_FUZZ "Build the libFuzzer targets of fuzz/" OFF)

if(WINGIF_FUZZ)
  target_compile_options(wingif_core PRIVATE -fsanitize=fuzzer-no-link)
  target_compile_options(wingif_reference PRIVATE -fsanitize=fuzzer-no-link)
  file(GLOB WINGIF_FUZZERS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/fuzz/*_fuzzer.cpp)
  add_custom_target(wingif_fuzzers)
  foreach(fuzzer_source ${WINGIF_FUZZERS})
    get_filename_component(fuzzer_name ${fuzzer_source} NAME_WE)
    add_executable(${fuzzer_name} ${fuzzer_source})
    target_compile_options(${fuzzer_name} PRIVATE -fsanitize=fuzzer ${WINGIF_WARNINGS})
    target_link_options(${fuzzer_name} PRIVATE -fsanitize=fuzzer)
    target_include_directories(${fuzzer_name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
    target_link_libraries(${fuzzer_name} PRIVATE wingif_test_support)
    # Differential targets compare with peers when they are installed.
    if(WINGIF_GIFLIB AND WINGIF_GIFLIB_INCLUDE)
      target_compile_definitions(${fuzzer_name} PRIVATE WINGIF_HAVE_GIFLIB=1)
      target_include_directories(${fuzzer_name} PRIVATE ${WINGIF_GIFLIB_INCLUDE})
      target_link_libraries(${fuzzer_name} PRIVATE ${WINGIF_GIFLIB})
    endif()
    set_target_properties(${fuzzer_name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    add_dependencies(wingif_fuzzers ${fuzzer_name})
  endforeach()
endif()

# The regression replay test (tests/native/regress_replay_test.cpp) runs
# saved inputs through the same checks: each of these targets is built
# once more, in every native tree, with its entry point renamed.
set(WINGIF_REPLAYED_FUZZERS open_decode_fuzzer roundtrip_fuzzer descriptor_api_fuzzer wingifx_render_fuzzer
  wingifx_incremental_fuzzer wingifx_edit_fuzzer)
if(TARGET native_regress_replay_test)
  foreach(fuzzer_name ${WINGIF_REPLAYED_FUZZERS})
    add_library(replay_${fuzzer_name} OBJECT ${CMAKE_SOURCE_DIR}/fuzz/${fuzzer_name}.cpp)
    target_compile_definitions(replay_${fuzzer_name} PRIVATE LLVMFuzzerTestOneInput=WingifReplay_${fuzzer_name})
    target_include_directories(replay_${fuzzer_name} PRIVATE ${CMAKE_SOURCE_DIR}/fuzz)
    target_link_libraries(replay_${fuzzer_name} PRIVATE wingif_test_support)
    target_link_libraries(native_regress_replay_test PRIVATE replay_${fuzzer_name})
  endforeach()
  target_compile_definitions(native_regress_replay_test PRIVATE
    WINGIF_REGRESS_DIR="${CMAKE_SOURCE_DIR}/tests/fixtures/regress")
endif()
