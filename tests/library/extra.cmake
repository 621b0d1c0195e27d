# The library's view tests run the panel against the local material server and its
# sample catalogue; both are built before the test program.
if(TARGET test_library)
  add_dependencies(test_library material-server material-catalogue)
  target_compile_definitions(test_library PRIVATE
    RW_MATERIAL_SERVER="$<TARGET_FILE:material-server>"
    RW_SAMPLE_CATALOGUE="${CMAKE_BINARY_DIR}/material-catalogue")
endif()
# The start script of `make run`, run by its test with the test program as the editor.
if(TARGET test_library)
  target_compile_definitions(test_library PRIVATE
    RW_START_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/run-editor"
    RW_BUILD_DIR="${CMAKE_BINARY_DIR}")
endif()
# The library's messages read in the interface language, from the editor's compiled translation.
if(TARGET test_library)
  add_dependencies(test_library rw_translations)
  target_compile_definitions(test_library PRIVATE RW_TRANSLATIONS_QM="${RW_TRANSLATIONS_QM}")
endif()
