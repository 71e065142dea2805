#pragma once

// The kinds of horizontal and hosted elements the roof and opening commands
// create, and their display names.

#include <cstdint>
#include <string_view>

namespace dorvek {

enum class RoofKind : std::uint8_t {
  Floor = 0,
  FlatRoof = 1,
  GableRoof = 2,
  HipRoof = 3,
  Door = 4,
  Window = 5,
  RoofFromRevision = 6,
};

inline constexpr std::size_t kRoofKindCount = 7;

// The kind's name in the interface language; an empty text for a value outside
// the enumeration, so that a corrupt stored choice shows as a blank entry
// rather than as some other kind.
std::string_view roof_kind_label(RoofKind kind);

}  // namespace dorvek
