# The shell's tests also start the editor itself (one instance per user, the
# hand-over of files, stop signals).
if(TARGET test_app AND TARGET reelwright)
  add_dependencies(test_app reelwright)
  target_compile_definitions(test_app PRIVATE RW_EDITOR_BIN="$<TARGET_FILE:reelwright>")
endif()
