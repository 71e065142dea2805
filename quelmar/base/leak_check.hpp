#pragma once

// Whether the build runs the leak checker (the address sanitizer's), and
// its interface when it does: QUELMAR_LEAK_CHECKED is defined then.

#if defined(__SANITIZE_ADDRESS__)
#define QUELMAR_LEAK_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUELMAR_LEAK_CHECKED 1
#endif
#endif

#ifdef QUELMAR_LEAK_CHECKED
#include <sanitizer/lsan_interface.h>
#endif
