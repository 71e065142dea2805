#pragma once

// Every count of the engine-state snapshot is 32 bits wide. Writing cannot
// fail, so a list longer than that is a bug upstream (no project comes near
// it) and stops the program rather than being written truncated, which
// would shift every later field of the snapshot.

#include <cstddef>
#include <cstdint>
#include <limits>

#include "quelmar/base/check.hpp"

namespace quelmar {

inline std::uint32_t engine_state_count(std::size_t count) {
  QUELMAR_CHECK(count <= std::numeric_limits<std::uint32_t>::max(),
                "engine state list longer than its 32-bit count");
  return static_cast<std::uint32_t>(count);
}

}  // namespace quelmar
