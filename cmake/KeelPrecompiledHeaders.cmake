# Precompiled headers: each set is compiled once by its owner target and
# reused by every target that names it, so the widest headers (GoogleTest,
# V8, the binding core, the standard library) are parsed a handful of times
# per build instead of once per source file.
option(KEEL_PRECOMPILE_HEADERS "Precompile the widest headers" ON)

# keel_precompiled_headers(<owner> HEADER <file> LIBS <targets...>): an object
# library that compiles <file> with the include paths of <targets>.
function(keel_precompiled_headers owner)
  cmake_parse_arguments(P "" "HEADER" "LIBS" ${ARGN})
  if(NOT KEEL_PRECOMPILE_HEADERS)
    return()
  endif()
  add_library(${owner} OBJECT ${PROJECT_SOURCE_DIR}/cmake/precompiled-owner.cpp)
  target_link_libraries(${owner} PRIVATE ${P_LIBS} keel_warnings)
  target_precompile_headers(${owner} PRIVATE ${P_HEADER})
endfunction()

# keel_use_precompiled_headers(<target> <owner>)
function(keel_use_precompiled_headers target owner)
  if(KEEL_PRECOMPILE_HEADERS)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
endfunction()
