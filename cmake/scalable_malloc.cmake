# Programs that work on many files at once on all threads spend much of their
# time in malloc and free, and glibc's allocator serialises the threads there
# (the corpus report kept about half of eight processors busy). oneTBB's
# scalable allocator, put in place of malloc for the whole program by its
# proxy library, gives each thread its own heap. Their operator new and
# delete go to the program heap (src/program_heap/program_heap.hpp): the
# same allocator, in a pool of its own on transparent huge pages.
#
# Not in sanitized or fuzzing builds: AddressSanitizer replaces malloc itself
# and must see every allocation.
if(NOT (DORVEK_SANITIZE OR DORVEK_FUZZ) AND TARGET TBB::tbbmalloc_proxy AND TARGET TBB::tbbmalloc)
  set(DORVEK_SCALABLE_MALLOC ON)
else()
  set(DORVEK_SCALABLE_MALLOC OFF)
endif()

# dorvek_scalable_malloc(target [COUNTED_NEW]): COUNTED_NEW for a program
# that defines its own operator new on the program heap (the benchmarks'
# heap counter), which then gets the heap without this one's operator new.
function(dorvek_scalable_malloc target)
  cmake_parse_arguments(ARG "COUNTED_NEW" "" "" ${ARGN})
  if(NOT DORVEK_SCALABLE_MALLOC)
    return()
  endif()
  # The program calls nothing of the proxy by name, so a linker that drops
  # unused libraries (--as-needed) would leave it out: keep it needed.
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:DORVEK_NEEDED,TBB::tbbmalloc_proxy>")
  if(ARG_COUNTED_NEW)
    target_link_libraries(${target} PRIVATE dorvek_program_heap)
  else()
    target_link_libraries(${target} PRIVATE dorvek_program_heap_new)
  endif()
endfunction()
set(CMAKE_LINK_LIBRARY_USING_DORVEK_NEEDED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>"
    "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_DORVEK_NEEDED_SUPPORTED TRUE)
