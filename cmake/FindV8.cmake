# Finds V8 10.x as unpacked from Debian's libnode packages by tools/setup.sh.
# Looks in V8_ROOT, then $KEEL_DEPS_DIR/v8, then ~/.cache/keel/v8.
# Defines the imported target V8::V8 and V8_VERSION.

set(_v8_hints ${V8_ROOT} $ENV{V8_ROOT})
if(DEFINED ENV{KEEL_DEPS_DIR})
  list(APPEND _v8_hints "$ENV{KEEL_DEPS_DIR}/v8")
endif()
if(DEFINED ENV{XDG_CACHE_HOME})
  list(APPEND _v8_hints "$ENV{XDG_CACHE_HOME}/keel/v8")
endif()
list(APPEND _v8_hints "$ENV{HOME}/.cache/keel/v8")

find_path(V8_INCLUDE_DIR v8-version.h
  HINTS ${_v8_hints} PATH_SUFFIXES include/node NO_DEFAULT_PATH)
find_library(V8_LIBRARY NAMES node libnode.so.108
  HINTS ${_v8_hints} PATH_SUFFIXES lib/x86_64-linux-gnu lib/aarch64-linux-gnu lib NO_DEFAULT_PATH)

if(V8_INCLUDE_DIR)
  file(STRINGS "${V8_INCLUDE_DIR}/v8-version.h" _v8_major REGEX "#define V8_MAJOR_VERSION [0-9]+")
  file(STRINGS "${V8_INCLUDE_DIR}/v8-version.h" _v8_minor REGEX "#define V8_MINOR_VERSION [0-9]+")
  string(REGEX REPLACE ".* ([0-9]+)$" "\\1" V8_MAJOR_VERSION "${_v8_major}")
  string(REGEX REPLACE ".* ([0-9]+)$" "\\1" V8_MINOR_VERSION "${_v8_minor}")
  set(V8_VERSION "${V8_MAJOR_VERSION}.${V8_MINOR_VERSION}")
endif()

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(V8
  REQUIRED_VARS V8_LIBRARY V8_INCLUDE_DIR
  VERSION_VAR V8_VERSION
  REASON_FAILURE_MESSAGE "Run tools/setup.sh to unpack V8 10.2 from Debian's libnode packages, or set V8_ROOT.")

if(V8_FOUND AND NOT V8_MAJOR_VERSION EQUAL 10)
  message(FATAL_ERROR "Keel needs V8 10 (found V8 ${V8_VERSION} in ${V8_INCLUDE_DIR}). "
                      "Run tools/setup.sh or point V8_ROOT at a V8 10.2 prefix.")
endif()

if(V8_FOUND AND NOT TARGET V8::V8)
  add_library(V8::V8 SHARED IMPORTED)
  set_target_properties(V8::V8 PROPERTIES
    IMPORTED_LOCATION "${V8_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${V8_INCLUDE_DIR}")
  # The unpacked library is not on the loader path; executables carry its folder.
  get_filename_component(_v8_libdir "${V8_LIBRARY}" DIRECTORY)
  set_property(TARGET V8::V8 APPEND PROPERTY INTERFACE_LINK_OPTIONS "-Wl,-rpath,${_v8_libdir}")
endif()
mark_as_advanced(V8_INCLUDE_DIR V8_LIBRARY)
