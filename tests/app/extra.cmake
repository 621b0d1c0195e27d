# The shell's tests also start the editor itself (one instance per user, the
# hand-over of files, stop signals), and the small-screen test the local material
# server with its sample catalogue, for the clip-animation page's tiles.
if(TARGET test_app AND TARGET reelwright)
  add_dependencies(test_app reelwright material-server material-catalogue)
  target_compile_definitions(test_app PRIVATE RW_EDITOR_BIN="$<TARGET_FILE:reelwright>"
    RW_MATERIAL_SERVER="$<TARGET_FILE:material-server>"
    RW_SAMPLE_CATALOGUE="${CMAKE_BINARY_DIR}/material-catalogue")
endif()
# The quit question is read in the interface language, from the editor's compiled translation.
if(TARGET test_app)
  add_dependencies(test_app rw_translations)
  target_compile_definitions(test_app PRIVATE RW_TRANSLATIONS_QM="${RW_TRANSLATIONS_QM}")
endif()
