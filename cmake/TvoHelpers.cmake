# Helpers shared by every folder of the tree.

# Adds every direct child folder that holds a CMakeLists.txt, in name order.
function(tvo_add_child_dirs)
  file(GLOB children CONFIGURE_DEPENDS LIST_DIRECTORIES false
       "${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt")
  list(SORT children)
  foreach(child IN LISTS children)
    get_filename_component(dir "${child}" DIRECTORY)
    add_subdirectory("${dir}")
  endforeach()
endfunction()

# tvo_add_test(<name> SOURCES ... [LIBS ...] [ENVIRONMENT ...])
# One GoogleTest executable, registered test by test with CTest. Tests are
# listed when CTest runs, not at build time, so a sanitizer build stays quick.
function(tvo_add_test name)
  if(NOT TVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  # tvo_test_temp_folder gives the program a temporary folder of its own.
  target_link_libraries(${name} PRIVATE ${T_LIBS} tvo_test_temp_folder GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  # In the optimised builds the code under test is the libraries', compiled
  # as shipped; the test sources themselves only drive it. They are compiled
  # lightly optimised and without debug information, which nearly halves the
  # time they take to compile (most of a clean build). The sanitizer build
  # keeps full debug information for its reports.
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${name} PRIVATE -O1 -g0)
  endif()
  set(props WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  if(T_ENVIRONMENT)
    list(APPEND props ENVIRONMENT "${T_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES ${props})
endfunction()

# tvo_add_benchmark(<name> SOURCES ... [LIBS ...])
function(tvo_add_benchmark name)
  if(NOT TVO_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
endfunction()

# tvo_export_only(<shared library> SYMBOLS sym...)
# A shared library of the suite exports exactly its named C entry points:
# hidden visibility, a version script listing the names, and -Bsymbolic so
# that two libraries loaded side by side never bind to each other's internals.
# A CTest test checks the dynamic symbol table against the list.
function(tvo_export_only target)
  cmake_parse_arguments(E "" "" "SYMBOLS" ${ARGN})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map")
  set(text "{\n  global:\n")
  foreach(sym IN LISTS E_SYMBOLS)
    string(APPEND text "    ${sym};\n")
  endforeach()
  string(APPEND text "  local:\n    *;\n};\n")
  file(WRITE "${script}" "${text}")
  set_target_properties(${target} PROPERTIES
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS "${script}")
  target_link_options(${target} PRIVATE "-Wl,--version-script=${script}" "-Wl,-Bsymbolic")
  if(TVO_BUILD_TESTS)
    string(REPLACE ";" "," symlist "${E_SYMBOLS}")
    add_test(NAME ${target}.exports
             COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${target}> "-DSYMBOLS=${symlist}"
                     -P "${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake")
  endif()
endfunction()
