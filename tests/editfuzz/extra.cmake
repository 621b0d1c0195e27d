# The edit fuzzer drives the whole editor: its own program, linked with the
# application's library. Each sequence runs in a child process of the program.
# The kept cases and a few fixed seeds are part of every test run, one test
# each, spread over several entries; scripts/run-fuzz runs fresh seeds for longer.
if(TARGET rw_app)
  file(GLOB _editfuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
  add_executable(test_editfuzz ${_editfuzz_sources})
  target_link_libraries(test_editfuzz PRIVATE rw_test_main rw_app)
  target_compile_definitions(test_editfuzz PRIVATE RW_TEST_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/../data")
  # The clip animations and the library's online tabs come from the local material
  # server and its sample catalogue; the saved project is rendered by the render command.
  add_dependencies(test_editfuzz material-server material-catalogue reelwright-render)
  target_compile_definitions(test_editfuzz PRIVATE
    RW_MATERIAL_SERVER="$<TARGET_FILE:material-server>"
    RW_SAMPLE_CATALOGUE="${CMAKE_BINARY_DIR}/material-catalogue"
    RW_RENDER_BIN="$<TARGET_FILE:reelwright-render>")
  rw_add_gtest(test_editfuzz SHARDS 6 TIMEOUT 1500 LABELS fuzz-replay ENV "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy")
endif()
