# The material tests start the local material server on a loopback port and serve the
# sample catalogue; both are built before the test program.
if(TARGET test_material)
  add_dependencies(test_material material-server material-catalogue)
  target_compile_definitions(test_material PRIVATE
    RW_MATERIAL_SERVER="$<TARGET_FILE:material-server>"
    RW_SAMPLE_CATALOGUE="${CMAKE_BINARY_DIR}/material-catalogue")
endif()
