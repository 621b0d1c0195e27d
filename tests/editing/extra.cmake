# The clip-animation page's tests run against the local material server and its sample
# catalogue; both are built before the test program.
if(TARGET test_editing)
  add_dependencies(test_editing material-server material-catalogue)
  target_compile_definitions(test_editing PRIVATE
    RW_MATERIAL_SERVER="$<TARGET_FILE:material-server>"
    RW_SAMPLE_CATALOGUE="${CMAKE_BINARY_DIR}/material-catalogue")
endif()
