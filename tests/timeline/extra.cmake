# The timeline's pools at the application's end: a program of its own, whose test
# makes and destroys its own application.
if(TARGET rw_timeline)
  add_executable(test_timeline_teardown ${CMAKE_CURRENT_LIST_DIR}/teardown/test_timeline_teardown.cpp)
  target_link_libraries(test_timeline_teardown PRIVATE GTest::gtest GTest::gtest_main rw_timeline)
  rw_add_gtest(test_timeline_teardown TIMEOUT 120 ENV "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy")
endif()
# A library tile dropped while its package downloads: the local material server serves the package.
if(TARGET test_timeline)
  add_dependencies(test_timeline material-server material-catalogue)
  target_compile_definitions(test_timeline PRIVATE
    RW_MATERIAL_SERVER="$<TARGET_FILE:material-server>"
    RW_SAMPLE_CATALOGUE="${CMAKE_BINARY_DIR}/material-catalogue")
endif()
