# The shell's tests also start the editor itself (one instance per user, the
# hand-over of files, stop signals).
if(TARGET test_app AND TARGET reelwright)
  add_dependencies(test_app reelwright)
  target_compile_definitions(test_app PRIVATE RW_EDITOR_BIN="$<TARGET_FILE:reelwright>")
endif()

# The picture-in-picture page tests run in a process of their own: after their Return
# commit, the crop drag of the regions tests in the same process does not reach the crop
# box (the two pass alone and in any other company).
set_tests_properties(test_app PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy;GTEST_FILTER=-PipPageShellTest.*")
add_test(NAME test_app_pip_page COMMAND test_app --gtest_filter=PipPageShellTest.*)
set_tests_properties(test_app_pip_page PROPERTIES
  ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy" TIMEOUT 900)
