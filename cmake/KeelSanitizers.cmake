# KEEL_SANITIZE=address builds with AddressSanitizer and UBSan, thread with
# ThreadSanitizer. A sanitized build compiles the engine at -O1 with line
# tables only (enough for symbolised reports, a fraction of full debug
# information) and the tests at -O0: their own code does little at run time,
# and optimising test bodies costs more build time than anything else.
set(KEEL_TEST_COMPILE_OPTIONS "")
if(KEEL_SANITIZE STREQUAL "address")
  # vptr checks need type information that V8 (built without RTTI) does not export.
  set(_keel_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-sanitize=vptr)
elseif(KEEL_SANITIZE STREQUAL "thread")
  set(_keel_sanitizers -fsanitize=thread)
elseif(NOT KEEL_SANITIZE STREQUAL "")
  message(FATAL_ERROR "KEEL_SANITIZE must be address, thread or empty, not '${KEEL_SANITIZE}'")
endif()

if(_keel_sanitizers)
  add_compile_options(${_keel_sanitizers} -fno-omit-frame-pointer -O1)
  add_link_options(${_keel_sanitizers})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(-gline-tables-only
                        -fsanitize-ignorelist=${PROJECT_SOURCE_DIR}/cmake/sanitizer-ignorelist.txt)
  else()
    add_compile_options(-g1)
  endif()
  set(KEEL_TEST_COMPILE_OPTIONS -O0)
endif()
