# Regenerates the morphology tables and fails when they differ from the
# ones kept in the tree (run make_tables.py and commit its output to fix).
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${ROWS}" "${OUTPUT}" RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "make_tables.py failed")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${EXPECTED}" RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "morphology_tables.cpp is out of date with tools/morphology_tables/tables.md")
endif()
