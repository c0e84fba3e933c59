# The documentation's examples (docs/examples/*.c): built in the cross tree and run under Wine.
set(_examples_out ${CMAKE_BINARY_DIR}/examples-out)
foreach(example decode_callback load_dib save_dib clipboard)
  add_executable(example_${example} ${CMAKE_SOURCE_DIR}/docs/examples/${example}.c)
  target_link_libraries(example_${example} PRIVATE wingif_client)
  target_link_options(example_${example} PRIVATE -static)
  add_dependencies(example_${example} wingif)
endforeach()
# The wingifx examples: a player (a window, a timer, AlphaBlend) and a writer.
foreach(example player writer)
  add_executable(example_${example} ${CMAKE_SOURCE_DIR}/docs/examples/${example}.c)
  target_link_libraries(example_${example} PRIVATE wingifx_client gdi32 msimg32)
  target_link_options(example_${example} PRIVATE -static)
  add_dependencies(example_${example} wingifx)
endforeach()
add_test(NAME win_example_decode_callback COMMAND example_decode_callback ${CMAKE_SOURCE_DIR}/samples/rings-interlaced.gif)
add_test(NAME win_example_load_dib COMMAND example_load_dib ${CMAKE_SOURCE_DIR}/samples/frames.gif)
# A missing file: the example tells it by the system's error beside code 5.
add_test(NAME win_example_load_dib_missing COMMAND example_load_dib ${CMAKE_BINARY_DIR}/no-such.gif)
set_tests_properties(win_example_load_dib_missing PROPERTIES PASS_REGULAR_EXPRESSION "load failed: Unexpected end of file in reading data\\. \\(system error 2\\)")
# Output files are never overwritten: each run writes into a fresh folder.
set(_wine "env WINEDEBUG=-all WINEPREFIX=${WINGIF_WINEPREFIX} wine")
add_test(NAME win_example_save_dib COMMAND
  sh -c "rm -rf '${_examples_out}/save' && mkdir -p '${_examples_out}/save' && ${_wine} $<TARGET_FILE:example_save_dib> '${_examples_out}/save/grey.gif'")
add_test(NAME win_example_clipboard COMMAND
  sh -c "rm -rf '${_examples_out}/clip' && mkdir -p '${_examples_out}/clip' && ${_wine} $<TARGET_FILE:example_clipboard> '${CMAKE_SOURCE_DIR}/samples/rings.gif' '${_examples_out}/clip/again.gif'")
# The player shows frames by the file's delays and ends by itself after N
# frames; what it printed says which frames it showed and for how long.
add_test(NAME win_example_player COMMAND example_player ${CMAKE_SOURCE_DIR}/samples/frames.gif --frames 2)
set_tests_properties(win_example_player PROPERTIES PASS_REGULAR_EXPRESSION
  "64 x 48, 3 frames, plays a number of times\r?\nframe 0: 100 ms\r?\nframe 1: 100 ms\r?\nplayed 2 frames")
# A sample that loops forever: after its last frame the first comes again.
add_test(NAME win_example_player_loop COMMAND example_player ${CMAKE_SOURCE_DIR}/samples/orbit.gif --frames 10)
set_tests_properties(win_example_player_loop PROPERTIES PASS_REGULAR_EXPRESSION
  "64 x 64, 8 frames, loops forever\r?\n.*frame 7: 60 ms\r?\nframe 0: 60 ms\r?\nframe 1: 60 ms\r?\nplayed 10 frames")
# The writer's animation loops forever: the player goes round it once and on.
add_test(NAME win_example_writer COMMAND
  sh -c "rm -rf '${_examples_out}/writer' && mkdir -p '${_examples_out}/writer' && ${_wine} $<TARGET_FILE:example_writer> '${_examples_out}/writer/ball.gif' && ${_wine} $<TARGET_FILE:example_player> '${_examples_out}/writer/ball.gif' --frames 14")
set_tests_properties(win_example_writer PROPERTIES PASS_REGULAR_EXPRESSION
  "wrote [^\r\n]*ball\\.gif: 96 x 96, 12 frames, loops forever.*frame 11: [0-9]+ x [0-9]+ at [0-9]+,[0-9]+, 8 cs.*frame 11: 80 ms\r?\nframe 0: 80 ms\r?\nframe 1: 80 ms\r?\nplayed 14 frames")
# The samples are opened without sharing: one reader at a time.
set_tests_properties(win_example_decode_callback win_example_load_dib win_example_save_dib win_example_player
  win_example_player_loop
  PROPERTIES RESOURCE_LOCK samples)
set_tests_properties(win_example_clipboard PROPERTIES RESOURCE_LOCK "clipboard;samples")
