/*
 * Reports a broken invariant on stderr with its place and condition, then aborts, so control never
 * returns to the failed check.
 */
#include "quelmar/base/check.hpp"

#include <cstdio>
#include <cstdlib>

namespace quelmar::detail {

void check_failed(const char* condition, const char* message, std::source_location where) {
  std::fprintf(stderr, "quelmar: internal invariant broken at %s:%u (%s): %s\n", where.file_name(),
               static_cast<unsigned>(where.line()), condition, message);
  std::abort();
}

}  // namespace quelmar::detail
