#pragma once

// The oriented section box a saved 3D view stores: model feet, 64-bit. The
// editor model keeps it with its views (and writes it), the 3D view turns it
// into the box it cuts with; one plain type for both, free of either's
// headers.

#include <array>

namespace dorvek {

struct SavedSectionBox {
  std::array<double, 3> origin{};
  std::array<std::array<double, 3>, 3> basis{};
  std::array<double, 3> lo{};
  std::array<double, 3> hi{};

  friend bool operator==(const SavedSectionBox&, const SavedSectionBox&) = default;
};

}  // namespace dorvek
