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

# Which tests a build compiles (TVO_TESTS, set by the presets). Each test is
# compiled once in the run of scripts/test.sh:
#   all        every test and every fuzz corpus replay (the sanitizer build)
#   optimised  only the tests marked OPTIMISED: those of code that behaves
#              otherwise when optimised (clones chosen by the processor,
#              link-time optimisation) or that checks the shipped libraries
#              as they load (the release build)
#   threaded   only the tests marked THREADED, of the code that starts
#              threads (the thread-sanitizer build)
# The tests of the shipped programs (add_test over a tool) and the
# benchmarks' smoke runs compile nothing of their own and run in every build
# that has them.
set(TVO_TESTS "all" CACHE STRING "Which tests to build: all, optimised or threaded")
set_property(CACHE TVO_TESTS PROPERTY STRINGS all optimised threaded)
if(NOT TVO_TESTS MATCHES "^(all|optimised|threaded)$")
  message(FATAL_ERROR "TVO_TESTS is '${TVO_TESTS}': use all, optimised or threaded")
endif()

# In the sanitizer build the test sources are compiled with the address
# sanitizer but without the undefined-behaviour checks, which at -O0 cost
# about two fifths of their compile time (every EXPECT and every member
# access of a test body is checked). The code under test keeps every check:
# it is compiled in its own libraries, and a bad pointer a test follows
# still stops the address sanitizer. The shared precompiled header takes the
# same flags, or it could not be used.
function(tvo_test_source_sanitizers target)
  if(TVO_SANITIZE)
    target_compile_options(${target} PRIVATE -fno-sanitize=undefined)
  endif()
endfunction()

# tvo_add_test(<name> SOURCES ... [LIBS ...] [ENVIRONMENT ...] [OPTIMISED] [THREADED]
#              [THREADED_CASES <filter>] [OPTIMISED_CASES <filter>])
# One GoogleTest executable, registered with CTest as one test that runs it
# whole (see the end of the function).
# OPTIMISED and THREADED add the test to those builds (see TVO_TESTS) and
# label it "optimised" or "threaded"; the target tvo_threaded_tests builds
# every THREADED test. THREADED_CASES (a GoogleTest filter) makes the test
# THREADED but runs only those cases in the thread sanitizer's build: the
# cases of a program whose code starts threads, when its other cases are
# long single-threaded ones the other builds already run. OPTIMISED_CASES
# (a GoogleTest filter of positive patterns) makes the test OPTIMISED and
# runs those cases in the optimised build only, the others in the sanitizer
# build only: for the sweeps of real data whose code the other cases already
# take through the sanitizers, and which under them cost many times more.
function(tvo_add_test name)
  if(NOT TVO_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "OPTIMISED;THREADED" "THREADED_CASES;OPTIMISED_CASES" "SOURCES;LIBS;ENVIRONMENT" ${ARGN})
  if(T_THREADED_CASES)
    set(T_THREADED TRUE)
  endif()
  if(T_OPTIMISED_CASES)
    set(T_OPTIMISED TRUE)
  endif()
  if((TVO_TESTS STREQUAL "optimised" AND NOT T_OPTIMISED) OR
     (TVO_TESTS STREQUAL "threaded" AND NOT T_THREADED))
    return()
  endif()
  add_executable(${name} ${T_SOURCES})
  # Every build compiles in a unity build (see CMakePresets.json), the test
  # sources of one program too: the helpers of a test file share its
  # program's namespace with those of the other files, so they need names
  # of their own. A fixture in an anonymous namespace is then defined in
  # an included file, which GCC warns of as if it were a header's.
  if(CMAKE_UNITY_BUILD)
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # Test programs are built under tests/ of the build tree, in the folder of
  # their sources there, so that the folders of the tools and libraries hold
  # only what ships.
  file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/tests/${folder}")
  # tvo_test_temp_folder gives the program a temporary folder of its own;
  # tvo_test_suite_setup fails the tests of a suite whose set-up failed;
  # tvo_foundation_files_testing the file environment's test doubles.
  target_link_libraries(${name} PRIVATE ${T_LIBS} tvo_foundation_files_testing tvo_test_temp_folder
                                        tvo_test_suite_setup GTest::gtest
                                        GTest::gmock GTest::gtest_main)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  # GoogleTest's header, parsed once for every test program of the build.
  if(TVO_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM tvo_test_pch)
  endif()
  # In the optimised builds the code under test is the libraries', compiled
  # as shipped; the test sources themselves only drive it. They are compiled
  # lightly optimised and without debug information, which nearly halves the
  # time they take to compile. The sanitizer build keeps debug information
  # for its reports.
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${name} PRIVATE -O1 -g0)
  endif()
  tvo_test_source_sanitizers(${name})
  set(labels "")
  if(T_OPTIMISED)
    list(APPEND labels optimised)
  endif()
  if(T_THREADED)
    list(APPEND labels threaded)
    add_dependencies(tvo_threaded_tests ${name})
  endif()
  # Each program runs whole, as one test: a process of the sanitizer build
  # costs about 80 ms of processor time to start and stop (the leak check
  # included), which run case by case was a third of the test run. The
  # cases of a program therefore never rely on running alone: a test that
  # changes process-wide state restores it. Every program writes its
  # results as XML (GTEST_OUTPUT), so that the run can still count and
  # name each case.
  add_test(NAME ${name} COMMAND ${name})
  set(env "GTEST_OUTPUT=xml:${PROJECT_BINARY_DIR}/test-results/")
  if(T_ENVIRONMENT)
    list(APPEND env ${T_ENVIRONMENT})
  endif()
  if(T_THREADED_CASES AND TVO_TESTS STREQUAL "threaded")
    list(APPEND env "GTEST_FILTER=${T_THREADED_CASES}")
  endif()
  if(T_OPTIMISED_CASES AND TVO_TESTS STREQUAL "optimised")
    list(APPEND env "GTEST_FILTER=${T_OPTIMISED_CASES}")
  elseif(T_OPTIMISED_CASES AND TVO_TESTS STREQUAL "all")
    list(APPEND env "GTEST_FILTER=-${T_OPTIMISED_CASES}")
  endif()
  set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
                                          ENVIRONMENT "${env}")
  if(labels)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}")
  endif()
endfunction()

# tvo_add_benchmark(<name> SOURCES ... [LIBS ...] [SMOKE_ARGS ...] [NO_SMOKE <why>])
# A benchmark is also run once as a test at smoke size, so that it keeps
# building and running: with TVO_BENCH_SMOKE=1 in its environment (see
# bench/common/smoke.h), and by default with the arguments that make Google
# Benchmark run each case for the shortest time. SMOKE_ARGS replaces those
# arguments for a program of its own shape; NO_SMOKE leaves the run out and
# says why.
function(tvo_add_benchmark name)
  if(NOT TVO_BUILD_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(B "NO_SMOKE" "" "SOURCES;LIBS;SMOKE_ARGS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  if(TVO_BUILD_TESTS AND NOT B_NO_SMOKE)
    if(NOT B_SMOKE_ARGS)
      set(B_SMOKE_ARGS --benchmark_min_time=0.001)
    endif()
    add_test(NAME ${name}.smoke
             COMMAND "${PROJECT_SOURCE_DIR}/bench/common/smoke_run.sh" $<TARGET_FILE:${name}> ${B_SMOKE_ARGS})
    # Google Benchmark exits with 0 when a case fails with SkipWithError.
    set_tests_properties(${name}.smoke PROPERTIES
      ENVIRONMENT TVO_BENCH_SMOKE=1
      FAIL_REGULAR_EXPRESSION "ERROR OCCURRED"
      LABELS "optimised;benchmark"
      TIMEOUT 120
      WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}")
  endif()
endfunction()

# tvo_export_only(<shared library> SYMBOLS sym... [CXX_PATTERNS pattern...])
# A shared library of the suite exports exactly its named C entry points:
# hidden visibility, a version script listing the names, and -Bsymbolic so
# that two libraries loaded side by side never bind to each other's internals.
# CXX_PATTERNS adds C++ names by demangled pattern ("CSDKPlex::*").
# A CTest test checks the dynamic symbol table against the list.
function(tvo_export_only target)
  cmake_parse_arguments(E "" "" "SYMBOLS;CXX_PATTERNS" ${ARGN})
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${target}.exports.map")
  set(text "{\n  global:\n")
  foreach(sym IN LISTS E_SYMBOLS)
    string(APPEND text "    ${sym};\n")
  endforeach()
  if(E_CXX_PATTERNS)
    string(APPEND text "    extern \"C++\" {\n")
    foreach(pattern IN LISTS E_CXX_PATTERNS)
      string(APPEND text "      ${pattern};\n")
    endforeach()
    string(APPEND text "    };\n")
  endif()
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
    if(E_CXX_PATTERNS)
      string(REPLACE ";" "," patternlist "${E_CXX_PATTERNS}")
      add_test(NAME ${target}.exports
               COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${target}> "-DSYMBOLS=${symlist}" "-DPATTERNS=${patternlist}"
                       -P "${PROJECT_SOURCE_DIR}/ocr/pixeltools/check_exports.cmake")
    else()
      add_test(NAME ${target}.exports
               COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${target}> "-DSYMBOLS=${symlist}"
                       -P "${PROJECT_SOURCE_DIR}/cmake/CheckExports.cmake")
    endif()
  endif()
endfunction()

# tvo_targets_under(<variable> <folder>): every target defined in <folder>
# of the source tree and the folders below it, folder by folder.
function(tvo_targets_under out top)
  set(found "")
  set(dirs "${top}")
  while(dirs)
    list(POP_FRONT dirs dir)
    get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${children})
    get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
    list(APPEND found ${targets})
  endwhile()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# tvo_collect_tools(<targets variable> [<programs variable>])
# The targets of every shipped command-line tool: the executables defined
# under tools/ whose program is named tvo-<name>, and those programs' names
# in the same order. Called once every folder has been added; the install
# rules and the tests of the tools as a whole use it, so a new tool is
# installed and tested without a list to keep.
function(tvo_collect_tools out)
  set(found "")
  set(programs "")
  tvo_targets_under(targets "${PROJECT_SOURCE_DIR}/tools")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      continue()
    endif()
    tvo_program_name(program ${target})
    if(program MATCHES "^tvo-")
      list(APPEND found ${target})
      list(APPEND programs ${program})
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
  if(ARGC GREATER 1)
    set(${ARGV1} ${programs} PARENT_SCOPE)
  endif()
endfunction()

# tvo_program_name(<variable> <target>): the program a tool target builds.
function(tvo_program_name out target)
  get_target_property(program ${target} OUTPUT_NAME)
  if(NOT program)
    set(program ${target})
  endif()
  set(${out} ${program} PARENT_SCOPE)
endfunction()
