# Warnings for our own targets only; third-party headers come in as SYSTEM.
add_library(keel_warnings INTERFACE)
target_compile_options(keel_warnings INTERFACE -Wall -Wextra)
# Source paths in messages read from the source root ("scripting/js-bindings/...").
add_compile_options(-fmacro-prefix-map=${PROJECT_SOURCE_DIR}/src/=)

function(keel_library name)
  add_library(${name} STATIC ${ARGN})
  target_link_libraries(${name} PRIVATE keel_warnings)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
endfunction()
