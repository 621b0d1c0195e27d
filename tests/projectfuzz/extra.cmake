# The project-file fuzzer: random project files opened in the whole editor, the
# preview set against the render command's file of each. Its own program, linked
# with the application's library; each case runs in a child process of it. The
# kept cases and a few fixed seeds are part of every test run, one test each;
# scripts/run-fuzz runs fresh seeds for longer.
if(TARGET rw_app)
  file(GLOB _projectfuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
  # The consumers' runs (the preview's picture, the render command) and the
  # corpus's library packages.
  add_executable(test_projectfuzz ${_projectfuzz_sources}
    ${CMAKE_CURRENT_LIST_DIR}/../consumers/ConsumerRuns.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../consumers/CorpusSession.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../consumers/CorpusPanels.cpp)
  target_link_libraries(test_projectfuzz PRIVATE rw_test_main rw_app)
  add_dependencies(test_projectfuzz reelwright-render material-server material-catalogue rw_engine_pictures)
  target_compile_definitions(test_projectfuzz PRIVATE
    RW_TEST_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/../data"
    RW_RENDER_BIN="$<TARGET_FILE:reelwright-render>"
    RW_MATERIAL_SERVER="$<TARGET_FILE:material-server>"
    RW_SAMPLE_CATALOGUE="${CMAKE_BINARY_DIR}/material-catalogue"
    RW_EDITOR_RESOURCES="${CMAKE_BINARY_DIR}/bin/resources"
    RW_FACE_PHOTO="${CMAKE_SOURCE_DIR}/build/test-data/astronaut.png")
  set(_projectfuzz_env "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy")
  file(GLOB _projectfuzz_cases CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../data/projectfuzz/*.case)
  foreach(_case ${_projectfuzz_cases})
    get_filename_component(_name ${_case} NAME_WE)
    string(REGEX REPLACE "[^A-Za-z0-9]" "_" _param ${_name})
    add_test(NAME test_projectfuzz_${_name} COMMAND test_projectfuzz --gtest_filter=Kept/ProjectFuzzCase.ReplaysClean/${_param})
    set_tests_properties(test_projectfuzz_${_name} PROPERTIES ENVIRONMENT "${_projectfuzz_env}" TIMEOUT 900 LABELS fuzz-replay)
  endforeach()
  # The files of faults still open (data/projectfuzz/open) are not replayed here: a
  # file moves up beside the others in the change that mends its fault. Run one by
  # hand with --gtest_filter=Open/ProjectFuzzCase.ReplaysClean/<name>.
  rw_add_gtest(test_projectfuzz SHARDS 2 ARGS --gtest_filter=-Kept/*:Open/* TIMEOUT 1200 LABELS fuzz-replay ENV "${_projectfuzz_env}")
endif()
