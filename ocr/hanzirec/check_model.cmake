cmake_minimum_required(VERSION 3.25)
# Fails when a committed template file is not the one data/MODEL.md records:
# its SHA-256 must match the line "- NAME SHA-256: `...`" there.
file(READ "${MODEL_MD}" text)
get_filename_component(name "${MODEL}" NAME)
if(NOT text MATCHES "- ${name} SHA-256: `([0-9a-f]+)`")
  message(FATAL_ERROR "${MODEL_MD} records no SHA-256 for ${name}")
endif()
set(recorded "${CMAKE_MATCH_1}")
file(SHA256 "${MODEL}" actual)
if(NOT actual STREQUAL recorded)
  message(FATAL_ERROR "${MODEL} is ${actual}, not the ${recorded} that ${MODEL_MD} records")
endif()
message(STATUS "${MODEL}: as recorded")
