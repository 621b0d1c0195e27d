# The run's failure reasons read in the interface language, from the editor's compiled translation.
if(TARGET test_export)
  add_dependencies(test_export rw_translations)
  target_compile_definitions(test_export PRIVATE RW_TRANSLATIONS_QM="${RW_TRANSLATIONS_QM}")
endif()
