# The leak cycles use the clipboard, which is one per display.
if(TARGET win_leak_cycles_test)
  set_tests_properties(win_leak_cycles_test PROPERTIES RESOURCE_LOCK clipboard)
endif()
