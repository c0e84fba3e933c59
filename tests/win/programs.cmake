# The test programs of tests/win, each with the shared resources it uses
# (see wingif_add_win_test in cmake/WindowsTree.cmake).
wingif_add_win_test(clipboard_transfer_test LOCKS clipboard)
wingif_add_win_test(container_dll_test)
wingif_add_win_test(corpus_sweep_test)
# These two look for the progress window by its class, which sees every
# program's window on the display.
wingif_add_win_test(decode_dll_test LOCKS progress-window)
wingif_add_win_test(encode_dll_test LOCKS progress-window)
# These two call every export, the clipboard ones included.
wingif_add_win_test(exports_stack_test LOCKS clipboard)
wingif_add_win_test(exports_table_test LOCKS clipboard)
wingif_add_win_test(file_access_test)
wingif_add_win_test(frame_errors_test)
wingif_add_win_test(leak_cycles_test LOCKS clipboard)
wingif_add_win_test(load_bitmap_test)
wingif_add_win_test(load_callbacks_test)
wingif_add_win_test(load_dib_test)
wingif_add_win_test(load_helpers_test)
wingif_add_win_test(load_leak_test)
wingif_add_win_test(load_palette_test)
wingif_add_win_test(save_gif_test)
wingif_add_win_test(threads_stress_test)
wingif_add_win_test(version_resource_test)
# The companion library (its DLL is linked in tests/win/wingifx.cmake).
wingif_add_win_test(wingifx_hostile_test)
wingif_add_win_test(wingifx_memory_faults_test)
wingif_add_win_test(wingifx_sources_test)
wingif_add_win_test(wingifx_writer_test)
wingif_add_win_test(wingifx_edit_sinks_test)
