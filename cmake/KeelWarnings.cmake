# Warnings for our own targets only; third-party headers come in as SYSTEM.
add_library(keel_warnings INTERFACE)
target_compile_options(keel_warnings INTERFACE -Wall -Wextra)
# Source paths in messages read from the source root ("scripting/js-bindings/...").
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/src/=)

# keel_library(<name> [PRECOMPILED <owner>] sources...): a static library of
# ours; its sources get the engine's precompiled headers unless another set
# is named.
function(keel_library name)
  cmake_parse_arguments(L "" "PRECOMPILED" "" ${ARGN})
  add_library(${name} STATIC ${L_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE keel_warnings)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(NOT L_PRECOMPILED)
    set(L_PRECOMPILED keel_engine_pch)
  endif()
  keel_use_precompiled_headers(${name} ${L_PRECOMPILED})
endfunction()
