# The render's messages are checked in both languages, against the editor's compiled translation.
if(TARGET test_render)
  add_dependencies(test_render rw_translations)
  target_compile_definitions(test_render PRIVATE RW_TRANSLATIONS_QM="${RW_TRANSLATIONS_QM}")
endif()
