# The timeline's pools at the application's end: a program of its own, whose test
# makes and destroys its own application.
if(TARGET rw_timeline)
  add_executable(test_timeline_teardown ${CMAKE_CURRENT_LIST_DIR}/teardown/test_timeline_teardown.cpp)
  target_link_libraries(test_timeline_teardown PRIVATE GTest::gtest GTest::gtest_main rw_timeline)
  rw_add_gtest(test_timeline_teardown TIMEOUT 120 ENV "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy")
endif()
