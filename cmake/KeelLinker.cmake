# lld links the large test programs several times faster than GNU ld.
option(KEEL_USE_LLD "Link with lld when it is installed" ON)
if(KEEL_USE_LLD)
  include(CheckLinkerFlag)
  check_linker_flag(CXX -fuse-ld=lld KEEL_HAVE_LLD)
  if(KEEL_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()
