#pragma once

#include <cstdint>

namespace quelmar {

// A range of file bytes.
struct ByteExtent {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;

  friend bool operator==(const ByteExtent&, const ByteExtent&) = default;
};

}  // namespace quelmar
