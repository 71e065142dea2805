# The fuzzer's coverage in the sanitized build that holds the fuzz targets
# beside the tests (DORVEK_FUZZ_TARGETS): on every target a fuzz target
# links, directly or through another, and on nothing else. The test
# programs, the benchmarks and the editor's window layer never run under the
# fuzzer, and the comparison hooks the coverage puts on every branch cost
# them compile time and run time for nothing.
function(dorvek_fuzz_coverage)
  set(pending ${ARGN})
  set(covered "")
  while(pending)
    list(POP_FRONT pending item)
    # A private dependency of a static library is listed as $<LINK_ONLY:name>.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
    if(NOT TARGET "${item}")
      continue()
    endif()
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      set(item "${aliased}")
    endif()
    get_target_property(imported "${item}" IMPORTED)
    if(imported OR item IN_LIST covered)
      continue()
    endif()
    list(APPEND covered "${item}")
    get_target_property(type "${item}" TYPE)
    get_target_property(links "${item}" INTERFACE_LINK_LIBRARIES)
    if(links)
      list(APPEND pending ${links})
    endif()
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links "${item}" LINK_LIBRARIES)
      if(links)
        list(APPEND pending ${links})
      endif()
      # C++ only: the few C files (a benchmark's peer) are compiled by the
      # system's cc, which may be gcc.
      target_compile_options("${item}" PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fsanitize=fuzzer-no-link>)
    endif()
  endwhile()
endfunction()
