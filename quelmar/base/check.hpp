#pragma once

// A broken internal invariant is a bug, never a property of the input: stop
// loudly instead of limping on with state nobody can reason about.
// Input faults are reported as error values, not through this macro.

#include <source_location>

namespace quelmar::detail {
[[noreturn]] void check_failed(const char* condition, const char* message,
                               std::source_location where);
}  // namespace quelmar::detail

#define QUELMAR_CHECK(condition, message)                                                      \
  do {                                                                                         \
    if (!(condition)) [[unlikely]]                                                             \
      ::quelmar::detail::check_failed(#condition, (message), std::source_location::current()); \
  } while (false)
