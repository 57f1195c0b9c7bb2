# Regenerates the catalogue table and fails when it differs from the one
# kept in the tree (run the generator and commit its output to fix).
execute_process(COMMAND "${PYTHON}" "${SCRIPT}" "${ROWS}" "${OUTPUT}" RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "make_catalogue.py failed")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${EXPECTED}" RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "log_messages_table.cpp is out of date with tools/catalogue/log_messages.md")
endif()
