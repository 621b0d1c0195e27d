# Every project of the corpus (tests/data/corpus) built in the running editor, then
# rendered by each consumer: the export dialog in that editor, the dialog in an editor
# started afresh on the saved file, and the render command without a display; the
# files and the preview compared block by block. One CTest entry per project.
if(TARGET rw_app)
  file(GLOB _consumer_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*.cpp ${CMAKE_CURRENT_LIST_DIR}/*.h)
  add_executable(test_consumers ${_consumer_srcs})
  target_link_libraries(test_consumers PRIVATE rw_test_main rw_app)
  add_dependencies(test_consumers reelwright-render material-server material-catalogue rw_engine_pictures)
  target_compile_definitions(test_consumers PRIVATE
    RW_TEST_DATA_DIR="${CMAKE_CURRENT_LIST_DIR}/../data"
    RW_RENDER_BIN="$<TARGET_FILE:reelwright-render>"
    RW_MATERIAL_SERVER="$<TARGET_FILE:material-server>"
    RW_SAMPLE_CATALOGUE="${CMAKE_BINARY_DIR}/material-catalogue"
    RW_EDITOR_RESOURCES="${CMAKE_BINARY_DIR}/bin/resources"
    RW_FACE_PHOTO="${CMAKE_SOURCE_DIR}/build/test-data/astronaut.png")
  set(_consumer_env "QT_QPA_PLATFORM=offscreen;SDL_AUDIODRIVER=dummy")
  file(GLOB _recipes CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/../data/corpus/*.recipe)
  foreach(_recipe ${_recipes})
    get_filename_component(_name ${_recipe} NAME_WE)
    string(REPLACE "-" "_" _case ${_name})
    add_test(NAME test_consumers_${_name} COMMAND test_consumers --gtest_filter=Corpus/Consumers.DrawTheSavedProjectAlike/${_case})
    set_tests_properties(test_consumers_${_name} PROPERTIES ENVIRONMENT "${_consumer_env}" TIMEOUT 600 LABELS corpus)
  endforeach()
  # Photos as cameras and phones write them, set against their reference conversions.
  add_test(NAME test_photo_zoo COMMAND test_consumers --gtest_filter=PhotoZoo.*)
  set_tests_properties(test_photo_zoo PROPERTIES ENVIRONMENT "${_consumer_env}" TIMEOUT 600 LABELS corpus)
  # Video as phones, cameras and other editors write it, set against FFmpeg's own conversions.
  add_test(NAME test_media_zoo COMMAND test_consumers --gtest_filter=MediaZoo.*)
  set_tests_properties(test_media_zoo PROPERTIES ENVIRONMENT "${_consumer_env}" TIMEOUT 900 LABELS corpus)
  rw_add_gtest(test_consumers ARGS --gtest_filter=-Corpus/*:ReopenedEditor.*:PhotoZoo.*:MediaZoo.* TIMEOUT 600 LABELS editor ENV "${_consumer_env}")
endif()
