# The edit fuzzer drives the whole editor: its own program, linked with the
# application's library. A short seeded run and the kept cases are part of every
# test run; scripts/run-fuzz runs it for longer.
if(TARGET rw_app)
  add_executable(test_editfuzz ${CMAKE_CURRENT_LIST_DIR}/EditFuzz.cpp ${CMAKE_CURRENT_LIST_DIR}/EditFuzz.h
                 ${CMAKE_CURRENT_LIST_DIR}/EditFuzzText.cpp ${CMAKE_CURRENT_LIST_DIR}/EditFuzzLibrary.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/EditFuzzClipPage.cpp ${CMAKE_CURRENT_LIST_DIR}/EditFuzzAnimation.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/test_edit_fuzz.cpp)
  target_link_libraries(test_editfuzz PRIVATE rw_test_main rw_app)
  target_compile_definitions(test_editfuzz PRIVATE RW_TEST_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/../data")
  # The clip animations come from the local material server and its sample catalogue.
  add_dependencies(test_editfuzz material-server material-catalogue)
  target_compile_definitions(test_editfuzz PRIVATE
    RW_MATERIAL_SERVER="$<TARGET_FILE:material-server>"
    RW_SAMPLE_CATALOGUE="${CMAKE_BINARY_DIR}/material-catalogue")
  rw_add_gtest(test_editfuzz TIMEOUT 600 ENV "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy")
endif()
