# Regenerates the interface string tables and fails when they differ from
# the ones kept in the tree (run make_ui_strings.py and commit its output).
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${SOURCE}" "${OUTPUT}" RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "make_ui_strings.py failed")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${EXPECTED}" RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "ui_strings_table.cpp is out of date with ui_strings.txt")
endif()
