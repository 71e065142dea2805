# Programs that work on many files at once on all threads spend much of their
# time in malloc and free, and glibc's allocator serialises the threads there
# (the corpus report kept about half of eight processors busy). oneTBB's
# scalable allocator, put in place of malloc/new for the whole program by its
# proxy library, gives each thread its own heap.
#
# Not in sanitized or fuzzing builds: AddressSanitizer replaces malloc itself
# and must see every allocation.
function(dorvek_scalable_malloc target)
  if(DORVEK_SANITIZE OR DORVEK_FUZZ OR NOT TARGET TBB::tbbmalloc_proxy)
    return()
  endif()
  # The program calls nothing of the proxy by name, so a linker that drops
  # unused libraries (--as-needed) would leave it out: keep it needed.
  target_link_libraries(${target} PRIVATE "$<LINK_LIBRARY:DORVEK_NEEDED,TBB::tbbmalloc_proxy>")
endfunction()
set(CMAKE_LINK_LIBRARY_USING_DORVEK_NEEDED "LINKER:--push-state,--no-as-needed" "<LINK_ITEM>"
    "LINKER:--pop-state")
set(CMAKE_LINK_LIBRARY_USING_DORVEK_NEEDED_SUPPORTED TRUE)
