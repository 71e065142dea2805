#include "quelmar/base/process_memory.hpp"

#include <cstdlib>  // defines __GLIBC__ where the C library is glibc

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace quelmar {

void keep_freed_memory_for_reuse() {
#if defined(__GLIBC__)
  // The largest threshold glibc would move to by itself on 64-bit systems.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 256 << 20);
#endif
}

}  // namespace quelmar
