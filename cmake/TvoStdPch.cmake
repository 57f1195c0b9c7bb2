# One precompiled header of standard headers (cmake/std_pch.h) for the whole
# tree. Parsing <string>, <vector>, <map> and their like took about a second
# of every compiled file under the sanitizers, a third of the sanitizer
# build's processor time in the smaller files; loading the precompiled form
# takes a fraction of that.
#
# A precompiled header only serves a compilation with the flags it was made
# with, so it is made twice, once position-independent for libraries (-fPIC)
# and once for executables (-fPIE), with the build's ordinary flags. A target
# reuses one when its own compile options are the ordinary ones (warning
# switches aside); a target with other options, link-time optimisation or a
# header of its own (the test programs share GoogleTest's) keeps parsing the
# headers itself, and so does a source file with options of its own. A
# target can also be left out by setting its TVO_NO_STD_PCH property.
#
# Only the unoptimised builds (the sanitizers' ones) use it: optimised, GCC 12
# reports its late array-bounds warnings inside inlined std::string code that
# came from a precompiled header, warnings it keeps quiet when the headers are
# parsed, so an optimised build parses them.
option(TVO_STD_PCH "Precompile the common standard headers once for the targets that share the ordinary flags" ON)

# True in <out> when every option of <options> beyond <base> is a warning
# switch, which leaves a precompiled header usable.
function(tvo_std_pch_ordinary out options base)
  set(extra ${options})
  if(base)
    list(REMOVE_ITEM extra ${base})
  endif()
  foreach(option IN LISTS extra)
    if(NOT option MATCHES "^-W")
      set(${out} FALSE PARENT_SCOPE)
      return()
    endif()
  endforeach()
  set(${out} TRUE PARENT_SCOPE)
endfunction()

# Lets every eligible target of the tree reuse the header. Called once every
# folder has been added.
function(tvo_share_std_pch)
  if(NOT TVO_STD_PCH OR NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
    return()
  endif()
  set(header "${PROJECT_SOURCE_DIR}/cmake/std_pch.h")
  foreach(kind pic pie)
    add_library(tvo_std_pch_${kind} OBJECT "${PROJECT_SOURCE_DIR}/cmake/std_pch.cpp")
    target_precompile_headers(tvo_std_pch_${kind} PRIVATE "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  set_target_properties(tvo_std_pch_pie PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(tvo_std_pch_pie PRIVATE -fPIE)
  get_directory_property(base DIRECTORY "${PROJECT_SOURCE_DIR}" COMPILE_OPTIONS)

  tvo_targets_under(targets "${PROJECT_SOURCE_DIR}")
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$"
       OR target MATCHES "^tvo_std_pch_")
      continue()
    endif()
    get_target_property(own ${target} PRECOMPILE_HEADERS)
    get_target_property(reused ${target} PRECOMPILE_HEADERS_REUSE_FROM)
    get_target_property(left_out ${target} TVO_NO_STD_PCH)
    get_target_property(lto ${target} INTERPROCEDURAL_OPTIMIZATION)
    get_target_property(flags ${target} COMPILE_FLAGS)
    if(own OR reused OR left_out OR lto OR flags)
      continue()
    endif()
    get_target_property(options ${target} COMPILE_OPTIONS)
    if(NOT options)
      set(options "")
    endif()
    tvo_std_pch_ordinary(ordinary "${options}" "${base}")
    if(NOT ordinary)
      continue()
    endif()
    get_target_property(pic ${target} POSITION_INDEPENDENT_CODE)
    if(type MATCHES "^(SHARED|MODULE)_LIBRARY$")
      set(kind pic)
    elseif(NOT pic)
      continue()
    elseif(type STREQUAL "EXECUTABLE")
      set(kind pie)
    else()
      set(kind pic)
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(source_dir ${target} SOURCE_DIR)
    set(cxx FALSE)
    foreach(source IN LISTS sources)
      if(NOT source MATCHES "\\.(cpp|cc|cxx)$")
        continue()
      endif()
      if(NOT IS_ABSOLUTE "${source}")
        set(source "${source_dir}/${source}")
      endif()
      set(cxx TRUE)
      get_source_file_property(source_options "${source}" TARGET_DIRECTORY ${target} COMPILE_OPTIONS)
      get_source_file_property(source_flags "${source}" TARGET_DIRECTORY ${target} COMPILE_FLAGS)
      if(source_options OR source_flags)
        set_source_files_properties("${source}" TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
      endif()
    endforeach()
    if(cxx)
      target_precompile_headers(${target} REUSE_FROM tvo_std_pch_${kind})
    endif()
  endforeach()
endfunction()
